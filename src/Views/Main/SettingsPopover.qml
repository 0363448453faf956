import QtQuick
import QtQuick.Controls
import Quorvik

// The settings overlay: a dimmed backdrop and the popover card, a rail of the settings
// and account tabs beside the selected tab's page. What shows and which tab is the
// navigation model's. The pages exist only while it is open, so a closed popover
// leaves nothing behind for assistive technology. A click on the backdrop closes it;
// Escape too, unless a modal or the walkthrough is over it.
Item {
    id: popover
    required property MainWindowRoot root
    readonly property NavigationModel nav: root.nav
    readonly property list<string> settingsTabs: ["shortcuts", "microphone", "general", "onboarding", "about"]
    readonly property list<string> accountTabs: ["account"]
    readonly property bool open: nav.settingsPopoverOpen

    objectName: "settings.popover"
    visible: opacity > 0
    opacity: open ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }


    EscapeKeyMonitor {
        objectName: "settings.escape"
        enabled: popover.open && !popover.root.modalShown && !popover.root.onboarding.shown
        onAction: popover.nav.settingsPopoverOpen = false
    }

    Rectangle {
        objectName: "settings.backdrop"
        anchors.fill: parent
        color: "#66000000" // black at 0.4
        MouseArea {
            anchors.fill: parent
            enabled: popover.open
            hoverEnabled: true
            onClicked: popover.nav.settingsPopoverOpen = false
        }
    }

    component RailItem: Rectangle {
        id: item
        required property string route
        readonly property bool active: popover.nav.settingsPopoverTabName === route
        objectName: "settings.tab." + route
        width: parent ? parent.width : 0
        height: 32
        radius: 8
        color: active ? Tokens.accentSoft : "transparent"
        Accessible.role: Accessible.PageTab
        Accessible.name: popover.nav.labelOf(route)
        Accessible.selected: active
        Accessible.onPressAction: popover.nav.openSettingsNamed(route)
        activeFocusOnTab: true
        WindowFocus.onActivated: popover.nav.openSettingsNamed(route)
        FocusRing { inset: true }
        Row {
            x: 11
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            SymbolIcon {
                width: 16
                anchors.verticalCenter: parent.verticalCenter
                name: popover.nav.symbolOf(item.route)
                size: 13
                color: item.active ? Tokens.accent : Tokens.inkMute
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: popover.nav.labelOf(item.route)
                textFormat: Text.PlainText
                font: Tokens.display(13, Font.Medium)
                color: item.active ? Tokens.ink : Tokens.ink2
            }
        }
        MouseArea {
            id: itemArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: popover.nav.openSettingsNamed(item.route)
        }
        ToolTip.visible: itemArea.containsMouse
        ToolTip.delay: 600
        ToolTip.text: popover.nav.labelOf(item.route)
    }

    component RailGroup: Column {
        id: group
        required property string label
        required property list<string> routes
        x: 10
        width: parent ? parent.width - 20 : 0
        spacing: 2
        Text {
            leftPadding: 6
            rightPadding: 6
            bottomPadding: 6
            text: group.label.toUpperCase()
            textFormat: Text.PlainText
            font.family: Tokens.display(11, Font.Bold).family
            font.pixelSize: Tokens.pixelSize(11)
            font.weight: Font.Bold
            font.letterSpacing: 0.55
            color: Tokens.inkFaint
            Accessible.role: Accessible.StaticText
            Accessible.name: group.label
        }
        Repeater {
            model: group.routes
            delegate: RailItem {
                required property string modelData
                route: modelData
            }
        }
    }

    Item {
        id: frame
        anchors.centerIn: parent
        width: 740
        height: 560

        CastShadow { target: card; shadow: Tokens.modalShadow }
        Rectangle {
            id: card
            objectName: "settings.card"
            anchors.fill: parent
            radius: 16
            color: Tokens.paper
            // While open the card holds the window: the focus moves in, Tab stays in
            // it, nothing under it takes input, and the focus goes back on closing.
            focus: popover.open
            WindowFocus.holds: popover.open
            Accessible.role: Accessible.Dialog
            Accessible.name: "Settings"
            // A click inside the card never reaches the backdrop.
            MouseArea { anchors.fill: parent }

            // The rail's fill takes the card's left corners.
            Rectangle {
                id: railFill
                width: 180
                height: parent.height
                radius: card.radius
                color: Tokens.paper2
                Rectangle {
                    anchors.right: parent.right
                    width: card.radius
                    height: parent.height
                    color: Tokens.paper2
                }
            }
            Column {
                id: rail
                objectName: "settings.rail"
                width: 180
                Item {
                    width: parent.width
                    height: 18 + 20 + 10
                    IconButton {
                        objectName: "settings.close"
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        y: 18
                        implicitWidth: 20
                        implicitHeight: 20
                        radius: 6
                        color: Tokens.chipHover
                        symbol: "xmark"
                        symbolSize: 10
                        symbolColor: Tokens.inkMute
                        tooltip: "Close (Esc)"
                        onClicked: popover.nav.settingsPopoverOpen = false
                    }
                }
                RailGroup { label: "Settings"; routes: popover.settingsTabs }
                Item { width: 1; height: 18 }
                RailGroup { label: "Account"; routes: popover.accountTabs }
            }
            Rectangle {
                x: 180
                width: 0.5
                height: parent.height
                color: Tokens.rule
            }

            // The selected tab's page, built only while the popover is open.
            Loader {
                id: page
                objectName: "settings.page"
                x: 180.5
                width: parent.width - x
                height: parent.height
                active: popover.open
                sourceComponent: {
                    switch (popover.nav.settingsPopoverTab) {
                    case NavigationModel.Route.account: return accountPage
                    case NavigationModel.Route.shortcuts: return shortcutsPage
                    case NavigationModel.Route.microphone: return microphonePage
                    case NavigationModel.Route.general: return generalPage
                    case NavigationModel.Route.onboarding: return onboardingPage
                    case NavigationModel.Route.about: return aboutPage
                    default: return null
                    }
                }
                // A tab change fades the new page in.
                onLoaded: fadeIn.restart()
                Connections {
                    target: popover.nav
                    function onSettingsPopoverTabChanged() { fadeIn.restart() }
                }
                NumberAnimation {
                    id: fadeIn
                    target: page.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 180
                    easing.type: Easing.InOutQuad
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            color: "transparent"
            border.width: 0.5
            border.color: Tokens.rule2
        }
    }

    Component {
        id: accountPage
        AccountSettingsPage {
            root: popover.root
            compact: true
            shown: popover.root.popoverInFront
            color: "transparent"
            clip: true
        }
    }
    Component {
        id: shortcutsPage
        ShortcutsSettingsPage {
            root: popover.root
            compact: true
            color: "transparent"
            clip: true
        }
    }
    Component {
        id: microphonePage
        MicrophoneSettingsPage {
            root: popover.root
            compact: true
            shown: popover.root.popoverInFront
            color: "transparent"
            clip: true
        }
    }
    Component {
        id: generalPage
        GeneralSettingsPage {
            root: popover.root
            compact: true
            shown: popover.root.popoverInFront
            color: "transparent"
            clip: true
        }
    }
    Component {
        id: onboardingPage
        OnboardingSettingsPage {
            root: popover.root
            shown: popover.root.popoverInFront
            color: "transparent"
            clip: true
        }
    }
    Component {
        id: aboutPage
        AboutSettingsPage {
            root: popover.root
            compact: true
            shown: popover.root.popoverInFront
            color: "transparent"
            clip: true
        }
    }
}
