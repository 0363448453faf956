import QtQuick
import Quorvik

// A small text button of the indicator's prompts: it draws, reports its region and
// brightens while the pointer is over that region; the panel carries the click.
Item {
    id: button
    required property IndicatorController controller
    required property string regionName
    required property string title
    property int hoveredRegion: -1
    readonly property int region: IndicatorGeometry.region(regionName)

    width: label.implicitWidth + 16
    height: 22
    Accessible.role: Accessible.Button
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(1, 1, 1, button.hoveredRegion === button.region ? 0.28 : 0.20)
        antialiasing: true
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: button.title
        textFormat: Text.PlainText
        font: Tokens.display(11, Font.DemiBold)
        color: "white"
    }
    HitRegionReporter {
        anchors.fill: parent
        region: button.region
        target: button.controller
    }
}
