import QtQuick
import QtQuick.Controls
import Quorvik

// One sidebar row: the route's symbol and label, its count pill, and the accent mark
// while it is the current route.
Rectangle {
    id: row
    required property string route
    required property string label
    required property string symbol
    required property string pill
    required property bool active
    signal clicked()

    objectName: "sidebar.route." + route
    height: 29
    radius: 7
    color: active ? Tokens.accentSoft : area.containsMouse ? Tokens.chipHover : "transparent"
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selected: active
    Accessible.onPressAction: row.clicked()
    activeFocusOnTab: true
    WindowFocus.onActivated: row.clicked()

    Rectangle {
        visible: row.active
        x: 2
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 16
        radius: 1.5
        color: Tokens.accent
    }
    Row {
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        SymbolIcon {
            width: 16
            anchors.verticalCenter: parent.verticalCenter
            name: row.symbol
            size: 13
            color: row.active ? Tokens.accent : Tokens.inkMute
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            font: Tokens.display(13, row.active ? Font.DemiBold : Font.Medium)
            color: row.active ? Tokens.ink : Tokens.ink2
        }
    }
    Text {
        objectName: "sidebar.pill." + row.route
        visible: row.pill !== ""
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.pill
        font: Tokens.mono(10)
        color: row.active ? Tokens.accentText : Tokens.inkFaint
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked()
    }
    FocusRing { inset: true }
    ToolTip.visible: area.containsMouse
    ToolTip.delay: 600
    ToolTip.text: label
}
