import QtQuick
import QtQuick.Window
import Quorvik

// Shown until onboarding has been completed: the walkthrough from its first step under
// the gates' title bar. Its end is stored by the root, which moves the window on.
Rectangle {
    id: gate
    required property MainWindowRoot root
    required property Window window

    objectName: "gate.onboarding"
    color: Tokens.paper

    MinimalTitlebar { id: bar; width: parent.width; root: gate.root; window: gate.window }

    OnboardingOverlay {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        root: gate.root
    }
}
