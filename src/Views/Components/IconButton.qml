import QtQuick
import QtQuick.Controls
import Quorvik

// A plain icon button whose whole box takes the click, with an optional tooltip.
Rectangle {
    id: button
    required property string symbol
    property string tooltip: ""
    // What assistive technology calls it: the tooltip unless the caller names it.
    property string accessibleName: tooltip
    property real symbolSize: 13
    property color symbolColor: Tokens.inkMute
    readonly property alias hovered: area.containsMouse
    signal clicked()

    implicitWidth: 28
    implicitHeight: 28
    radius: 7
    color: "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: button.clicked()
    activeFocusOnTab: true
    WindowFocus.onActivated: button.clicked()

    SymbolIcon {
        anchors.centerIn: parent
        name: button.symbol
        size: button.symbolSize
        color: button.symbolColor
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    FocusRing {}

    ToolTip.visible: tooltip !== "" && area.containsMouse
    ToolTip.delay: 600
    ToolTip.text: tooltip
}
