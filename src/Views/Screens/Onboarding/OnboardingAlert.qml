import QtQuick
import Quorvik

// An alert over the walkthrough: a title, a message, "Open Settings" and "Not now".
// Either button closes it; the first also runs `openSettings`; Escape is "Not now".
// While shown it holds the window.
Rectangle {
    id: alert
    required property string title
    required property string message
    property string namePrefix: "onboarding.alert"
    signal openSettings()
    signal closed()

    objectName: namePrefix
    anchors.fill: parent
    color: Qt.rgba(0, 0, 0, Tokens.dark ? 0.45 : 0.25)
    MouseArea { anchors.fill: parent; hoverEnabled: true }
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title
    WindowFocus.holds: visible
    EscapeKeyMonitor {
        enabled: alert.visible
        onAction: alert.closed()
    }

    Rectangle {
        anchors.centerIn: parent
        width: 340
        height: column.implicitHeight + 40
        radius: 12
        color: Tokens.bgRaised
        border.width: 0.5
        border.color: Tokens.rule
        CastShadow { z: -1; target: parent; cornerRadius: 12; shadow: Tokens.modalShadow }

        Column {
            id: column
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            OnboardingText {
                width: parent.width
                text: alert.title
                font: Tokens.display(14, Font.DemiBold)
                color: Tokens.ink
                wrapMode: Text.Wrap
            }
            OnboardingText {
                width: parent.width
                text: alert.message
                font: Tokens.display(12)
                color: Tokens.inkMute
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 4 }
            Row {
                anchors.right: parent.right
                spacing: 8
                AppButton {
                    objectName: alert.namePrefix + ".notNow"
                    title: "Not now"
                    kind: AppButton.Normal
                    onClicked: alert.closed()
                }
                AppButton {
                    objectName: alert.namePrefix + ".openSettings"
                    title: "Open Settings"
                    kind: AppButton.Primary
                    onClicked: { alert.openSettings(); alert.closed() }
                }
            }
        }
    }
}
