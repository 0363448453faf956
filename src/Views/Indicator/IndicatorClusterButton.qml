import QtQuick
import Quorvik

// One icon button of the control cluster: a disc and a symbol that brighten under the
// pointer. The cluster's hovered region drives the look; clicks go through the panel.
Item {
    id: button
    required property IndicatorController controller
    required property string regionName
    required property string symbol
    required property string title
    property string shortcut: ""
    property string identifier: ""
    property int hoveredRegion: -1

    readonly property int region: IndicatorGeometry.region(regionName)
    readonly property bool hovered: hoveredRegion === region
    readonly property bool isMic: regionName === "mic"
    readonly property string toolTip: shortcut !== "" ? title + "  " + shortcut : title

    height: parent ? parent.height : 36
    objectName: identifier
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: shortcut !== "" ? "Shortcut " + shortcut : "Open " + title

    Rectangle {
        anchors.centerIn: parent
        width: 24
        height: 24
        radius: 12
        color: Qt.rgba(1, 1, 1, button.hovered ? 0.18 : (button.isMic ? 0.08 : 0))
        antialiasing: true
    }
    SymbolIcon {
        anchors.centerIn: parent
        name: button.symbol
        size: 11.5
        color: Qt.rgba(1, 1, 1, button.hovered || button.isMic ? 0.96 : 0.78)
        scale: button.hovered ? 1.06 : 1.0
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    HitRegionReporter {
        anchors.fill: parent
        region: button.region
        target: button.controller
    }
}
