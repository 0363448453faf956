import QtQuick
import Quorvik

// One settings row: a label and an optional description on the left, the caller's
// control at the right edge, and a hairline under it unless it is the card's last.
Item {
    id: row
    required property string label
    // The line under the label; none when empty.
    property string desc: ""
    property bool isLast: false
    // The control at the right edge.
    default property alias trailing: trailingSlot.data

    readonly property real bodyHeight: Math.max(texts.implicitHeight, trailingSlot.implicitHeight) + 28

    width: parent ? parent.width : implicitWidth
    implicitWidth: 18 + Math.max(labelText.implicitWidth, 120) + 14 + trailingSlot.implicitWidth + 18
    implicitHeight: bodyHeight + (isLast ? 0 : 0.5)

    Column {
        id: texts
        x: 18
        y: (row.bodyHeight - height) / 2
        width: Math.max(0, row.width - 36 - (trailingSlot.implicitWidth > 0 ? trailingSlot.implicitWidth + 14 : 0))
        spacing: 3

        Text {
            id: labelText
            objectName: "row.label"
            width: parent.width
            text: row.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Tokens.display(13, Font.DemiBold).family
            font.pixelSize: Tokens.pixelSize(13)
            font.weight: Font.DemiBold
            color: Tokens.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: descText
            objectName: "row.desc"
            width: parent.width
            visible: row.desc !== ""
            text: row.desc
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Tokens.display(12).family
            font.pixelSize: Tokens.pixelSize(12)
            lineHeightMode: Text.FixedHeight
            lineHeight: descMetrics.lineSpacing + 2
            color: Tokens.inkMute
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
            FontMetrics {
                id: descMetrics
                font: descText.font
            }
        }
    }

    Row {
        id: trailingSlot
        anchors.right: parent.right
        anchors.rightMargin: 18
        y: (row.bodyHeight - height) / 2
    }

    Rectangle {
        objectName: "row.divider"
        visible: !row.isLast
        y: row.bodyHeight
        width: row.width
        height: 0.5
        color: Tokens.rule
    }
}
