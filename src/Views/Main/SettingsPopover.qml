import QtQuick
import Quorvik

// The settings popover over the whole window, on the tab the navigation model names.
// The settings pages come with their own screens; each tab is a placeholder for now.
Item {
    id: popover
    required property MainWindowRoot root
    readonly property NavigationModel nav: root.nav
    readonly property var tabs: ["general", "shortcuts", "microphone", "onboarding", "account", "about"]

    objectName: "settings.popover"
    visible: opacity > 0
    opacity: nav.settingsPopoverOpen ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

    Rectangle {
        anchors.fill: parent
        color: "#59000000"
        MouseArea { anchors.fill: parent; onClicked: popover.nav.settingsPopoverOpen = false }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 720
        height: 480
        radius: 12
        color: Tokens.bgRaised
        border.width: 0.5
        border.color: Tokens.rule2
        MouseArea { anchors.fill: parent }
        focus: popover.nav.settingsPopoverOpen
        Keys.onEscapePressed: if (!popover.root.activeModal) popover.nav.settingsPopoverOpen = false

        Column {
            id: tabList
            x: 12
            y: 16
            width: 180
            spacing: 2
            Repeater {
                model: popover.tabs
                delegate: NavRow {
                    required property string modelData
                    objectName: "settings.tab." + modelData
                    width: tabList.width
                    route: modelData
                    label: popover.nav.labelOf(modelData)
                    symbol: popover.nav.symbolOf(modelData)
                    pill: ""
                    active: popover.nav.settingsPopoverTabName === modelData
                    onClicked: popover.nav.openSettingsNamed(modelData)
                }
            }
        }
        // The Account tab's page, built while the popover shows it.
        Loader {
            objectName: "settings.popover.account"
            anchors.left: tabList.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 40
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            active: popover.nav.settingsPopoverOpen && popover.nav.settingsPopoverTabName === "account"
            sourceComponent: AccountSettingsPage {
                root: popover.root
                compact: true
                shown: true
                color: "transparent"
            }
        }
        Column {
            visible: popover.nav.settingsPopoverTabName !== "account"
            anchors.left: tabList.right
            anchors.leftMargin: 24
            y: 22
            spacing: 10
            Text {
                objectName: "settings.page.title"
                text: popover.nav.labelOf(popover.nav.settingsPopoverTabName)
                font: Tokens.display(22, Font.Bold)
                color: Tokens.ink
            }
            Text {
                text: "These settings are not part of this build yet."
                font: Tokens.mono(11)
                color: Tokens.inkMute
            }
            AppButton {
                visible: popover.nav.settingsPopoverTabName === "onboarding"
                title: "Open onboarding"
                onClicked: popover.root.openOnboardingFromSettings()
            }
        }
        IconButton {
            objectName: "settings.close"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            symbol: "xmark"
            tooltip: "Close"
            onClicked: popover.nav.settingsPopoverOpen = false
        }
    }
}
