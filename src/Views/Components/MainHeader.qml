import QtQuick
import Quorvik

// A screen's header: a monospaced crumb in capitals above the bold title, the screen's
// own block (often HMeta) at the trailing end on the same baseline row, and a hairline
// beneath. Title and trailing block stay at least 48 apart.
Item {
    id: header
    required property string crumb
    required property string title
    // The trailing block; empty when none.
    default property alias meta: metaSlot.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: 32 + titleBlock.implicitWidth + 48 + metaSlot.implicitWidth + 32
    implicitHeight: bodyHeight + 0.5

    readonly property real bodyHeight: 22 + Math.max(titleBlock.implicitHeight, metaSlot.implicitHeight) + 16

    MainHeaderModel {
        id: texts
        crumb: header.crumb
        title: header.title
    }

    Column {
        id: titleBlock
        x: 32
        y: header.bodyHeight - 16 - height
        readonly property real maxWidth: Math.max(0, header.width - 64 - (metaSlot.implicitWidth > 0 ? metaSlot.implicitWidth + 48 : 0))
        spacing: 8

        Text {
            objectName: "header.crumb"
            width: Math.min(implicitWidth, titleBlock.maxWidth)
            text: texts.displayCrumb
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Tokens.mono(10.5, Font.Medium).family
            font.pixelSize: Tokens.pixelSize(10.5)
            font.weight: Font.Medium
            font.letterSpacing: 0.4
            color: Tokens.inkFaint
        }
        Text {
            objectName: texts.titleIdentifier
            width: Math.min(implicitWidth, titleBlock.maxWidth)
            text: header.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Tokens.display(29, Font.Bold).family
            font.pixelSize: Tokens.pixelSize(29)
            font.weight: Font.Bold
            font.letterSpacing: Tokens.displayTracking(29)
            color: Tokens.ink
            Accessible.role: Accessible.Heading
            Accessible.name: header.title
        }
    }

    Row {
        id: metaSlot
        anchors.right: parent.right
        anchors.rightMargin: 32
        y: header.bodyHeight - 16 - height
    }

    Rectangle {
        y: header.bodyHeight
        width: header.width
        height: 0.5
        color: Tokens.rule
    }
}
