import QtQuick
import Quorvik

// The expanded idle indicator: Dictate and Transforms, or after Transforms, Dictate,
// Concise and All transforms. It only draws and reports where its controls are; the
// panel turns clicks on them into the controller's actions.
Item {
    id: cluster
    required property IndicatorController controller
    property string recordShortcut: ""
    property bool showsTransformShortcut: false
    property int hoveredRegion: -1

    width: showsTransformShortcut ? 158 : 74
    height: 36
    Behavior on width {
        SpringAnimation {
            spring: IndicatorSpring.spring(0.26, 0.82)
            damping: IndicatorSpring.damping(0.26, 0.82)
            epsilon: 0.1
        }
    }

    // Takes the pointer over the whole frame (nearly invisible).
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, 0.01)
    }
    IndicatorCapsule {
        id: body
        objectName: "clusterBody"
        anchors.centerIn: parent
        width: parent.width
        height: 30
        fill: Qt.rgba(0, 0, 0, 0.84)
        borderColor: Qt.rgba(1, 1, 1, 0.18)
        borderWidth: 0.8
        shadowColor: Qt.rgba(0, 0, 0, 0.28)
        shadowRadius: 4
        shadowWidth: cluster.showsTransformShortcut ? 158 : 74
        shadowHeight: 30
    }
    HitRegionReporter {
        anchors.fill: parent
        region: IndicatorGeometry.region("cluster")
        target: cluster.controller
    }

    Row {
        anchors.centerIn: parent
        height: parent.height
        spacing: 0

        IndicatorClusterButton {
            width: 36
            controller: cluster.controller
            regionName: "mic"
            symbol: "mic.fill"
            title: qsTr("Dictate")
            shortcut: cluster.recordShortcut
            identifier: "recording.indicator.start"
            hoveredRegion: cluster.hoveredRegion
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 0.5
            height: 14
            color: Qt.rgba(1, 1, 1, 0.18)
        }
        IndicatorClusterButton {
            visible: !cluster.showsTransformShortcut
            width: visible ? 36 : 0
            controller: cluster.controller
            regionName: "transforms"
            symbol: "wand.and.stars"
            title: qsTr("Transforms")
            identifier: "recording.indicator.transforms"
            hoveredRegion: cluster.hoveredRegion
        }
        Item {
            id: concise
            visible: cluster.showsTransformShortcut
            width: visible ? 86 : 0
            height: parent.height
            objectName: "recording.indicator.concise"
            readonly property bool hovered: cluster.hoveredRegion === IndicatorGeometry.region("concise")
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Concise transform")
            Accessible.description: qsTr("Apply Concise to selected text")
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(1, 1, 1, concise.hovered ? 0.14 : 0)
            }
            Row {
                anchors.centerIn: parent
                spacing: 5
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.down.right.and.arrow.up.left"
                    size: 10
                    color: Qt.rgba(1, 1, 1, concise.hovered ? 1.0 : 0.88)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Concise")
                    textFormat: Text.PlainText
                    font: Tokens.display(10.5, Font.DemiBold)
                    color: Qt.rgba(1, 1, 1, concise.hovered ? 1.0 : 0.88)
                }
            }
            HitRegionReporter {
                anchors.fill: parent
                region: IndicatorGeometry.region("concise")
                target: cluster.controller
            }
        }
        Rectangle {
            visible: cluster.showsTransformShortcut
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? 0.5 : 0
            height: 14
            color: Qt.rgba(1, 1, 1, 0.18)
        }
        IndicatorClusterButton {
            visible: cluster.showsTransformShortcut
            width: visible ? 34 : 0
            controller: cluster.controller
            regionName: "allTransforms"
            symbol: "square.grid.2x2"
            title: qsTr("All transforms")
            identifier: "recording.indicator.allTransforms"
            hoveredRegion: cluster.hoveredRegion
        }
    }

    // Tooltips, after the pointer rests on a control.
    readonly property string hoveredToolTip: {
        if (hoveredRegion === IndicatorGeometry.region("mic"))
            return recordShortcut !== "" ? qsTr("Dictate") + "  " + recordShortcut : qsTr("Dictate")
        if (hoveredRegion === IndicatorGeometry.region("transforms"))
            return qsTr("Transforms")
        if (hoveredRegion === IndicatorGeometry.region("concise"))
            return qsTr("Apply Concise to selected text")
        if (hoveredRegion === IndicatorGeometry.region("allTransforms"))
            return qsTr("All transforms")
        return ""
    }
    onHoveredToolTipChanged: {
        IndicatorGeometry.hideToolTip()
        if (hoveredToolTip !== "")
            toolTipDelay.restart()
        else
            toolTipDelay.stop()
    }
    Timer {
        id: toolTipDelay
        interval: 700
        onTriggered: IndicatorGeometry.showToolTip(cluster.hoveredToolTip,
                                                    cluster.mapToGlobal(cluster.width / 2, cluster.height + 4))
    }
    Component.onDestruction: IndicatorGeometry.hideToolTip()
}
