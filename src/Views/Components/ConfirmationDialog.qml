import QtQuick
import Quorvik

// A confirmation over the whole window: the title always shown, the message, the
// destructive action first and "Cancel" second. The backdrop, Escape and Cancel
// dismiss it; the owner hides it by `shown`. While shown it holds the window, and the
// focus starts on the action.
WindowLayer {
    id: dialog
    required property string title
    property string message: ""
    required property string actionTitle
    property bool shown: false
    signal confirmed()
    signal dismissed()

    visible: shown
    held: shown
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

    EscapeKeyMonitor {
        enabled: dialog.shown
        onAction: dialog.dismissed()
    }

    Rectangle {
        anchors.fill: parent
        color: "#6b000000" // black at 0.42
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: dialog.dismissed()
        }
    }

    Rectangle {
        id: card
        objectName: dialog.objectName + ".card"
        anchors.centerIn: parent
        width: 360
        height: column.implicitHeight + 40
        radius: 12
        color: Tokens.bgRaised
        border.width: 0.5
        border.color: Tokens.rule
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        // The card takes its own clicks, so they never reach the backdrop.
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            Text {
                objectName: dialog.objectName + ".title"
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
                objectName: dialog.objectName + ".message"
                visible: text !== ""
                width: parent.width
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
                width: parent.width
                spacing: 8
                AppButton {
                    objectName: dialog.objectName + ".confirm"
                    width: parent.width
                    title: dialog.actionTitle
                    kind: AppButton.Danger
                    focus: true
                    onClicked: dialog.confirmed()
                }
                AppButton {
                    objectName: dialog.objectName + ".cancel"
                    width: parent.width
                    title: "Cancel"
                    kind: AppButton.Normal
                    onClicked: dialog.dismissed()
                }
            }
        }
    }
}
