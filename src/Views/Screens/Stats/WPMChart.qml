import QtQuick
import Quorvik

// Words per minute day by day over the period: older days fainter, the newest day with
// a pace in the accent gradient; the first and last day under it, then the summary.
Column {
    id: chartView
    required property wpmChartModel chart

    objectName: "stats.pace"
    width: parent ? parent.width : 0
    spacing: 8

    StatsEmptyNote {
        visible: !chartView.chart.hasChart
        message: chartView.chart.emptyMessage
        minHeight: 128
        overDark: false
    }

    StatsBarsItem {
        objectName: "stats.pace.bars"
        visible: chartView.chart.hasChart
        width: parent.width
        height: 120
        bars: chartView.chart.bars
        spacing: chartView.chart.spacing
        color: Tokens.accent
        radius: 3
        highlight: Tokens.accentGrad
    }

    Item {
        visible: chartView.chart.hasChart
        width: parent.width
        height: firstDay.implicitHeight
        Text {
            id: firstDay
            text: chartView.chart.firstDay
            textFormat: Text.PlainText
            font: Tokens.mono(10)
            color: Tokens.inkFaint
        }
        Text {
            anchors.right: parent.right
            text: chartView.chart.lastDay
            textFormat: Text.PlainText
            font: Tokens.mono(10)
            color: Tokens.inkFaint
        }
    }

    Text {
        objectName: "stats.pace.summary"
        visible: chartView.chart.hasChart
        text: chartView.chart.summary
        textFormat: Text.PlainText
        font: Tokens.mono(10)
        color: Tokens.inkMute
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
