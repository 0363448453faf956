import QtQuick
import Quorvik

// A row of level bars: nine (the waveform look) or fourteen thinner ones (spectrum),
// spread over the whole level history. Each height springs to its new value; the
// springs move when a level arrives, so the bars draw one frame per level.
Item {
    id: bars
    property bool spectrum: false
    property bool processingPalette: false
    // var hands the recorder's float list on as it is: list<real> would copy it at every level.
    property var levels: []

    readonly property real gap: IndicatorGeometry.spacing(spectrum, width)
    readonly property real barWidth: IndicatorGeometry.barWidth(spectrum, width)
    readonly property color barColor: IndicatorGeometry.barColor(processingPalette)

    IndicatorBarSprings {
        id: springs
        spectrum: bars.spectrum
        heightScale: bars.height / 20
        levels: bars.levels
    }

    // As high as the bars' box: a row that grew with its tallest bar would move on
    // every level and ask for a second frame.
    Row {
        anchors.centerIn: parent
        height: bars.height
        spacing: bars.gap
        Repeater {
            model: IndicatorGeometry.barCount(bars.spectrum)
            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: bars.barWidth
                height: springs.heights[index] ?? 0
                radius: Math.min(width, height) / 2
                color: bars.barColor
                antialiasing: true
            }
        }
    }
}
