import QtQuick
import QtQuick.Window
import Quorvik

// The ready layout: the title bar over the sidebar and the routed screen, with the
// onboarding walkthrough, the settings popover and the modal layered over them. Whatever
// of it lies behind the layer holding the window (`WindowFocus`) is disabled meanwhile.
Rectangle {
    id: content
    required property MainWindowRoot root
    required property Window window

    objectName: "ready"
    color: Tokens.paper

    CustomTitlebar {
        id: titlebar
        width: parent.width
        root: content.root
        window: content.window
        enabled: !WindowFocus.blocked
    }

    Item {
        id: body
        anchors.top: titlebar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Sidebar {
            id: sidebar
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            root: content.root
            enabled: !WindowFocus.blocked
        }
        RoutedContent {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.left: sidebar.right
            anchors.right: parent.right
            nav: content.root.nav
            root: content.root
            enabled: !WindowFocus.blocked
        }

        // The walkthrough over the sidebar and the screen, not the title bar: made each
        // time it is shown, kept while it fades out.
        Item {
            id: walkthrough
            anchors.fill: parent
            z: 60
            visible: opacity > 0
            enabled: !WindowFocus.blocked
            opacity: content.root.onboarding.shown ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
            Loader {
                anchors.fill: parent
                active: content.root.onboarding.shown || walkthrough.opacity > 0
                sourceComponent: OnboardingOverlay {
                    root: content.root
                    presented: content.root.onboarding.shown
                }
            }
        }
    }

    SettingsPopover {
        anchors.fill: parent
        z: 70
        root: content.root
        enabled: !WindowFocus.blocked
    }

    // Above the popover: a modal raised from a settings page lies over it.
    ModalHost {
        anchors.fill: parent
        z: 80
        root: content.root
    }
}
