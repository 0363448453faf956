import QtQuick
import QtQuick.Window
import Quorvik

// The main window: frameless, with its own bar and buttons, showing the sign-in gate,
// the onboarding gate or the ready layout, with the banners above everything.
Window {
    id: mainWindow
    required property MainWindowRoot root

    objectName: "main"
    // What taskbars, window switchers and the window manager show: the product's name.
    // The window class stays "quorvik", the desktop entry's id.
    title: "Quorvik"
    width: 1180
    height: 760
    minimumWidth: 980
    minimumHeight: 640
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Tokens.paper

    function toggleFullScreen() {
        if (visibility === Window.FullScreen)
            showNormal()
        else
            showFullScreen()
    }

    // One face per phase. A change of phase cross-fades: the old face fades out while
    // the new one fades in, and goes once it is fully out. The first face simply
    // appears. A face on its way out takes no input.
    component PhaseFace: Loader {
        required property bool current
        property bool animated: false
        anchors.fill: parent
        active: current || opacity > 0
        enabled: current
        opacity: current ? 1 : 0
        Behavior on opacity {
            enabled: animated
            NumberAnimation { duration: 220; easing.type: Easing.InOutQuad }
        }
    }
    Item {
        id: faces
        objectName: "phase"
        anchors.fill: parent
        property bool shownOnce: false
        Component.onCompleted: shownOnce = true

        PhaseFace {
            objectName: "phase.signIn"
            current: mainWindow.root.phase === MainWindowRoot.Phase.signIn
            animated: faces.shownOnce
            sourceComponent: signInGate
        }
        PhaseFace {
            objectName: "phase.onboarding"
            current: mainWindow.root.phase === MainWindowRoot.Phase.onboarding
            animated: faces.shownOnce
            sourceComponent: onboardingGate
        }
        PhaseFace {
            objectName: "phase.ready"
            current: mainWindow.root.phase === MainWindowRoot.Phase.ready
            animated: faces.shownOnce
            sourceComponent: readyLayout
        }
    }

    Component {
        id: signInGate
        SignInGate { root: mainWindow.root; window: mainWindow }
    }
    Component {
        id: onboardingGate
        OnboardingGate { root: mainWindow.root; window: mainWindow }
    }
    Component {
        id: readyLayout
        WindowContent { root: mainWindow.root; window: mainWindow }
    }

    WindowButtons {
        window: mainWindow
        z: 900
    }

    AppNotificationOverlay {
        objectName: "banners"
        z: 950
        anchors.top: parent.top
        anchors.topMargin: 62
        anchors.right: parent.right
        anchors.rightMargin: 16
        hasBanner: mainWindow.root.banner.shown
        bannerID: mainWindow.root.banner.bannerID
        title: mainWindow.root.banner.title
        message: mainWindow.root.banner.message
        icon: mainWindow.root.banner.icon
        accent: mainWindow.root.banner.accent
        undoable: mainWindow.root.banner.undoable
        onUndo: (id) => mainWindow.root.banner.undo(id)
    }

    WindowResizeFrame { window: mainWindow }

    // Command becomes Ctrl; Full Screen is F11. Find Next, Find Previous, Use Selection
    // for Find and Jump to Selection have no find panel to act on and are not bound.
    Shortcut { sequence: "Ctrl+N"; onActivated: mainWindow.root.commands.performNewItem() }
    Shortcut {
        sequence: "Ctrl+S"
        enabled: mainWindow.root.commands.saveItemEnabled
        onActivated: mainWindow.root.commands.performSaveItem()
    }
    Shortcut { sequence: "Ctrl+W"; onActivated: mainWindow.close() }
    Shortcut {
        sequence: "Ctrl+F"
        enabled: mainWindow.root.commands.findEnabled
        onActivated: mainWindow.root.commands.performFind()
    }
    Shortcut { sequence: "F11"; onActivated: mainWindow.toggleFullScreen() }
    // The shown notice's Undo; inside a text field Ctrl+Z stays the field's own.
    Shortcut {
        sequence: "Ctrl+Z"
        enabled: mainWindow.root.banner.undoable
        onActivated: mainWindow.root.banner.undo(mainWindow.root.banner.bannerID)
    }
    Shortcut { sequence: "Meta+M"; onActivated: mainWindow.showMinimized() }
    Shortcut {
        sequence: "Ctrl+Up"
        onActivated: mainWindow.root.commands.performPreviousSidebar(mainWindow.activeFocusItem)
    }
    Shortcut {
        sequence: "Ctrl+Down"
        onActivated: mainWindow.root.commands.performNextSidebar(mainWindow.activeFocusItem)
    }
    Shortcut { sequence: "Ctrl+B"; onActivated: mainWindow.root.windowCommands.toggleSidebar() }
    Shortcut { sequence: "Ctrl+,"; onActivated: mainWindow.root.windowCommands.openSettings() }
    Shortcut { sequence: "Ctrl+Q"; onActivated: mainWindow.root.windowCommands.quit() }
}
