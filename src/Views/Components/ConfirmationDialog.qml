import QtQuick
import Quorvik

// A question that guards a destructive step: the title always shown, the message, the
// destructive button first and "Cancel" second. Cancel, Escape and a click beside the
// card all cancel. Fill the area it covers with it; it takes every click there while
// shown.
Item {
    id: dialog
    property bool shown: false
    required property string title
    property string message: ""
    required property string destructiveTitle
    signal confirmed()
    signal cancelled()

    visible: shown
    z: 100
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    EscapeKeyMonitor {
        enabled: dialog.shown
        onAction: dialog.cancelled()
    }

    Rectangle {
        objectName: "dialog.backdrop"
        anchors.fill: parent
        color: "#66000000"
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.cancelled()
        }
    }

    Rectangle {
        id: card
        objectName: "dialog.card"
        anchors.centerIn: parent
        width: Math.min(380, dialog.width - 48)
        height: body.implicitHeight + 40
        radius: 12
        color: Tokens.bgRaised
        border.width: 0.5
        border.color: Tokens.rule
        CastShadow {
            z: -1
            target: card
            cornerRadius: card.radius
            shadow: Tokens.modalShadow
        }
        MouseArea { anchors.fill: parent } // clicks on the card do not dismiss it

        Column {
            id: body
            x: 20
            y: 20
            width: card.width - 40
            spacing: 10
            Text {
                objectName: "dialog.title"
                width: parent.width
                text: dialog.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.display(14, Font.DemiBold)
                color: Tokens.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "dialog.message"
                width: parent.width
                visible: text.length > 0
                text: dialog.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.display(12)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { width: 1; height: 4 }
            Row {
                anchors.right: parent.right
                spacing: 8
                AppButton {
                    objectName: "dialog.confirm"
                    title: dialog.destructiveTitle
                    kind: "danger"
                    onClicked: dialog.confirmed()
                }
                AppButton {
                    objectName: "dialog.cancel"
                    title: qsTr("Cancel")
                    onClicked: dialog.cancelled()
                }
            }
        }
    }
}
