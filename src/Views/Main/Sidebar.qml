import QtQuick
import Quorvik

// The left column: the workspace routes, the footer (uptime, build, queue) and the
// settings and theme buttons. 224 px wide, collapsing to nothing.
Rectangle {
    id: sidebar
    required property MainWindowRoot root
    readonly property NavigationModel nav: root.nav
    readonly property SidebarModel model: root.sidebar

    objectName: "sidebar"
    width: nav.sidebarCollapsed ? 0 : 224
    Behavior on width { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
    clip: true
    color: Tokens.paper2

    component FooterLine: Item {
        id: line
        required property string label
        required property string value
        width: parent.width
        height: valueText.implicitHeight
        Text { text: line.label; font: Tokens.mono(10); color: Tokens.inkFaint }
        Text {
            id: valueText
            objectName: "sidebar.footer." + line.label
            anchors.right: parent.right
            text: line.value
            font: Tokens.mono(10)
            color: Tokens.inkFaint
        }
    }

    Item {
        width: 224
        height: parent.height

        Column {
            id: group
            x: 8
            y: 14
            width: parent.width - 16
            spacing: 0
            Item {
                width: parent.width
                height: 30
                Text {
                    x: 12
                    anchors.verticalCenter: toggle.verticalCenter
                    text: "WORKSPACE"
                    font.family: Tokens.display(10.5, Font.DemiBold).family
                    font.pixelSize: Tokens.pixelSize(10.5)
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.2
                    color: Tokens.inkFaint
                }
                SidebarToggleButton {
                    id: toggle
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    nav: sidebar.nav
                }
            }
            Repeater {
                model: sidebar.nav.visibleWorkspaceRouteNames
                delegate: NavRow {
                    required property string modelData
                    width: group.width
                    route: modelData
                    label: sidebar.nav.labelOf(modelData)
                    symbol: sidebar.nav.symbolOf(modelData)
                    pill: sidebar.model.historyCount, sidebar.model.pillOf(modelData)
                    active: sidebar.nav.routeName === modelData
                    onClicked: sidebar.nav.selectNamed(modelData)
                }
            }
        }

        Column {
            id: footer
            objectName: "sidebar.footer"
            anchors.bottom: strip.top
            width: parent.width
            Rectangle { width: parent.width; height: 0.5; color: Tokens.rule }
            Column {
                x: 16
                width: parent.width - 32
                topPadding: 12
                bottomPadding: 14
                spacing: 4
                FooterLine { label: "uptime"; value: sidebar.model.uptime }
                FooterLine { label: "build"; value: sidebar.model.build }
                FooterLine { label: "queue"; value: sidebar.model.queue }
            }
        }

        Rectangle {
            id: strip
            anchors.bottom: parent.bottom
            width: parent.width
            height: 48
            color: Tokens.paper2
            Rectangle { width: parent.width; height: 0.5; color: Tokens.rule }
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                IconButton {
                    objectName: "sidebar.settings"
                    symbol: "gearshape"
                    tooltip: "Settings"
                    color: sidebar.nav.settingsPopoverOpen ? Tokens.accentSoft : "transparent"
                    symbolColor: sidebar.nav.settingsPopoverOpen ? Tokens.accent : Tokens.inkMute
                    onClicked: sidebar.model.clickSettings()
                }
                IconButton {
                    objectName: "sidebar.theme"
                    symbol: sidebar.model.themeIcon
                    tooltip: sidebar.model.themeTooltip
                    onClicked: sidebar.model.toggleTheme()
                }
            }
        }
    }

    Rectangle { anchors.right: parent.right; width: 0.5; height: parent.height; color: Tokens.rule }
}
