import QtQuick
import Quorvik

// Dictations per hour of the day: one bar per hour given, the busiest in the accent
// gradient, under them the fixed hour axis and the caption.
Column {
    id: chartView
    required property timeOfDayChartModel chart

    objectName: "stats.timeOfDay"
    width: parent ? parent.width : 0
    spacing: 8

    StatsEmptyNote {
        visible: !chartView.chart.hasChart
        message: chartView.chart.emptyMessage
        minHeight: 128
        overDark: false
    }

    StatsBarsItem {
        objectName: "stats.timeOfDay.bars"
        visible: chartView.chart.hasChart
        width: parent.width
        height: 120
        bars: chartView.chart.bars
        spacing: chartView.chart.spacing
        color: Tokens.ink
        radius: 2
        highlight: Tokens.accentGrad
    }

    Item {
        visible: chartView.chart.hasChart
        width: parent.width
        height: axisFont.height
        FontMetrics {
            id: axisFont
            font: Tokens.mono(10)
        }
        Repeater {
            id: axisLabels
            model: [qsTr("12a"), qsTr("6a"), qsTr("12p"), qsTr("6p"), qsTr("12a")]
            Text {
                required property string modelData
                required property int index
                x: (parent.width - implicitWidth) * index / 4
                text: modelData
                textFormat: Text.PlainText
                font: Tokens.mono(10)
                color: Tokens.inkFaint
            }
        }
    }

    Text {
        objectName: "stats.timeOfDay.caption"
        visible: chartView.chart.hasChart
        text: chartView.chart.caption
        textFormat: Text.PlainText
        font: Tokens.mono(10)
        color: Tokens.inkMute
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
