import QtQuick
import Quorvik

// The card every Stats chart sits in: the title in capitals at the top left, an
// optional accessory (a legend, a caption) at the top right, the content below; on the
// raised surface with a hairline border and the card shadow.
Item {
    id: card
    required property string title
    // The header's trailing item; none: the title stands alone.
    property Item accessory: null
    default property alias content: body.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight + 44

    function adoptAccessory() {
        if (accessory)
            accessory.parent = accessorySlot
    }
    onAccessoryChanged: adoptAccessory()
    Component.onCompleted: adoptAccessory()

    CastShadow {
        target: face
        cornerRadius: face.radius
        shadow: Tokens.cardShadow
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 16
        color: Tokens.bgRaised
    }

    Column {
        id: column
        x: 22
        y: 22
        width: card.width - 44
        spacing: 14

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, accessorySlot.height)
            Text {
                id: titleText
                objectName: "stats.card.title"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - accessorySlot.width - 8)
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Tokens.display(11, Font.DemiBold).family
                font.pixelSize: Tokens.pixelSize(11)
                font.weight: Font.DemiBold
                font.letterSpacing: 0.2
                font.capitalization: Font.AllUppercase
                color: Tokens.inkMute
                Accessible.role: Accessible.Heading
                Accessible.name: card.title
            }
            Item {
                id: accessorySlot
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: card.accessory && card.accessory.visible ? card.accessory.implicitWidth : 0
                height: card.accessory && card.accessory.visible ? card.accessory.implicitHeight : 0
            }
        }

        Column {
            id: body
            width: parent.width
        }
    }

    // Over the clipped face, so the rounded corners do not cut it.
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 0.5
        border.color: Tokens.rule
    }
}
