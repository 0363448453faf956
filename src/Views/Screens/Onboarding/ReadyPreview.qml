import QtQuick
import Quorvik

// The last step's pane: the check badge, "You're all set." and where the program lives.
Column {
    id: pane
    property bool active: true

    objectName: "onboarding.readyPreview"
    spacing: 22
    width: 380

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 76
        height: 76
        radius: 38
        color: Tokens.accentSoft
        SymbolIcon {
            anchors.centerIn: parent
            name: "checkmark"
            size: 30
            weight: Font.DemiBold
            color: Tokens.accent
        }
    }
    OnboardingText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "You're all set."
        font.family: Tokens.display(56, Font.DemiBold).family
        font.pixelSize: Tokens.pixelSize(56)
        font.weight: Font.DemiBold
        font.letterSpacing: Tokens.displayTracking(56)
        color: Tokens.ink
    }
    OnboardingText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "look for the Q in your system tray"
        font: Tokens.mono(11)
        color: Tokens.inkMute
    }
}
