import QtQuick
import Quorvik

// An Ask question being spoken: the Ask tile, the live level and the send button, whose
// 28 × 32 area is the `confirm` region.
Item {
    id: controls
    required property IndicatorController controller
    // var hands the recorder's float list on as it is: list<real> would copy it at every level.
    property var levels: []
    property int hoveredRegion: -1

    width: 132
    height: 32
    objectName: "recording.indicator.ask"
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Asking")

    Row {
        anchors.centerIn: parent
        spacing: 8
        IndicatorAskIcon { anchors.verticalCenter: parent.verticalCenter }
        IndicatorBars {
            anchors.verticalCenter: parent.verticalCenter
            width: 52
            height: 14
            levels: controls.levels
        }
        Item {
            objectName: "sendButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 32
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Submit question")
            IndicatorGlyphButton {
                anchors.centerIn: parent
                symbol: "arrow.up"
                diameter: 22
                symbolSize: 9.5
                fill: Tokens.accent
                hovered: controls.hoveredRegion === IndicatorGeometry.region("confirm")
            }
            HitRegionReporter {
                anchors.fill: parent
                region: IndicatorGeometry.region("confirm")
                target: controls.controller
            }
        }
    }
}
