import QtQuick
import QtQuick.Controls
import Quorvik

// A confirmation over the whole window: a title, a message, the confirming button
// first and Cancel after it. `shown` opens and closes it; the owner clears it on
// `confirmed`, and on `dismissed`, which any other way out sends (Cancel, Escape, a
// click beside the card). Every text is shown as plain text.
Popup {
    id: dialog
    property bool shown: false
    property string title: ""
    property string message: ""
    property string confirmTitle: ""
    property string cancelTitle: "Cancel"
    // The confirming button's kind: "danger" for a destructive action.
    property string confirmKind: "danger"
    signal confirmed()
    signal dismissed()

    objectName: "confirmation"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 340
    padding: 20
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: "#6b000000" }

    // Opened and closed by calls, never by a binding: a popup that closes itself
    // would break one.
    function follow() {
        if (shown && !opened)
            open()
        else if (!shown && visible)
            close()
    }
    onShownChanged: Qt.callLater(follow)
    Component.onCompleted: follow()
    onClosed: if (shown) dismissed()

    background: Item {
        CastShadow { target: face; shadow: Tokens.modalShadow }
        Rectangle {
            id: face
            anchors.fill: parent
            radius: 14
            color: Tokens.bgRaised
            border.width: 0.5
            border.color: Tokens.rule2
        }
    }

    contentItem: Column {
        spacing: 8
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        Text {
            objectName: "confirmation.title"
            width: dialog.availableWidth
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.display(14, Font.DemiBold)
            color: Tokens.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "confirmation.message"
            width: dialog.availableWidth
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.display(12)
            color: Tokens.inkMute
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { width: 1; height: 6 }
        Column {
            width: dialog.availableWidth
            spacing: 8
            AppButton {
                objectName: "confirmation.confirm"
                width: dialog.availableWidth
                title: dialog.confirmTitle
                kind: dialog.confirmKind
                onClicked: dialog.confirmed()
            }
            AppButton {
                objectName: "confirmation.cancel"
                width: dialog.availableWidth
                title: dialog.cancelTitle
                onClicked: dialog.dismissed()
            }
        }
    }
}
