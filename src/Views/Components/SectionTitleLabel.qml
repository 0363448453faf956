import QtQuick
import Quorvik

// A section's caption above its card of rows: 11 pt bold capitals in the muted ink,
// hugging the leading edge, with an optional item right after it.
Item {
    id: section
    required property string text
    // Shown right after the caption; none when empty.
    default property alias trailing: trailingSlot.data

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 11

    Row {
        id: row
        spacing: 8

        Text {
            id: caption
            objectName: "section.caption"
            anchors.verticalCenter: parent.verticalCenter
            text: section.text
            textFormat: Text.PlainText
            font.family: Tokens.display(11, Font.Bold).family
            font.pixelSize: Tokens.pixelSize(11)
            font.weight: Font.Bold
            font.letterSpacing: 0.5
            font.capitalization: Font.AllUppercase
            color: Tokens.inkMute
            Accessible.role: Accessible.Heading
            Accessible.name: section.text
        }
        Row {
            id: trailingSlot
            anchors.verticalCenter: parent.verticalCenter
            visible: children.length > 0
        }
    }
}
