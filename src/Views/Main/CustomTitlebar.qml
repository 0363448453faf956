import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quorvik

// The 50-px bar across the ready window: room for the window buttons, the mark, the
// sidebar toggle while the sidebar is collapsed, then Today, the recording status,
// Finish setup and the account button. Its empty stretches move the window.
Rectangle {
    id: bar
    required property MainWindowRoot root
    required property Window window

    objectName: "titlebar"
    height: 50
    // The translucent bar colour over the paper behind it.
    color: Tokens.paper

    Rectangle { anchors.fill: parent; color: Tokens.titlebarBg }
    WindowDragArea { anchors.fill: parent; window: bar.window }

    Row {
        x: 78
        height: parent.height
        spacing: 14
        BrandWordmark { size: 24; weight: Font.Bold; anchors.verticalCenter: parent.verticalCenter }
        SidebarToggleButton {
            objectName: "titlebar.sidebarToggle"
            anchors.verticalCenter: parent.verticalCenter
            nav: bar.root.nav
            visible: opacity > 0
            opacity: bar.root.nav.sidebarCollapsed ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 14
        height: parent.height
        spacing: 14

        Rectangle {
            id: today
            objectName: "titlebar.stats"
            anchors.verticalCenter: parent.verticalCenter
            width: todayRow.implicitWidth + 20
            height: todayRow.implicitHeight + 10
            radius: 7
            color: Tokens.paper3
            border.width: 0.5
            border.color: Tokens.rule
            Accessible.role: Accessible.Button
            Accessible.name: "Today"
            Accessible.description: "View stats"
            Accessible.onPressAction: bar.root.nav.selectNamed("stats")
            activeFocusOnTab: true
            WindowFocus.onActivated: bar.root.nav.selectNamed("stats")
            FocusRing {}
            Row {
                id: todayRow
                anchors.centerIn: parent
                spacing: 5
                SymbolIcon { name: "chart.bar.fill"; size: 10; color: Tokens.ink2; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Today"; font: Tokens.display(11, Font.Medium); color: Tokens.ink2; anchors.verticalCenter: parent.verticalCenter }
            }
            MouseArea {
                id: todayArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: bar.root.nav.selectNamed("stats")
            }
            ToolTip.visible: todayArea.containsMouse
            ToolTip.delay: 600
            ToolTip.text: "View stats"
        }

        StatusPill {
            objectName: "titlebar.status"
            anchors.verticalCenter: parent.verticalCenter
            label: bar.root.statusPill.label
            dotColor: bar.root.statusPill.dotColor
            ringColor: bar.root.statusPill.ringColor
        }

        Rectangle {
            objectName: "titlebar.finishSetup"
            visible: bar.root.onboarding.reminderShown
            anchors.verticalCenter: parent.verticalCenter
            width: setupRow.implicitWidth + 20
            height: setupRow.implicitHeight + 10
            radius: 7
            color: Tokens.warnSoft
            border.width: 0.5
            border.color: Qt.rgba(Tokens.warn.r, Tokens.warn.g, Tokens.warn.b, 0.28)
            Accessible.role: Accessible.Button
            Accessible.name: "Finish setup"
            Accessible.onPressAction: bar.root.onboarding.continueSetup()
            activeFocusOnTab: true
            WindowFocus.onActivated: bar.root.onboarding.continueSetup()
            FocusRing {}
            Row {
                id: setupRow
                anchors.centerIn: parent
                spacing: 5
                Rectangle { width: 5; height: 5; radius: 2.5; color: Tokens.warn; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Finish setup"; font: Tokens.display(11, Font.Medium); color: Tokens.ink2; anchors.verticalCenter: parent.verticalCenter }
            }
            MouseArea {
                id: setupArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: bar.root.onboarding.continueSetup()
            }
            ToolTip.visible: setupArea.containsMouse
            ToolTip.delay: 600
            ToolTip.text: "Finish onboarding"
        }

        TitlebarAccountButton {
            anchors.verticalCenter: parent.verticalCenter
            root: bar.root.account
        }
    }

    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: Tokens.rule }
}
