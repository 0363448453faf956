import QtQuick
import Quorvik

// How dictations divide among applications: one strip over the full width, rounded at
// its two ends, then a legend line per application with its share and count.
Column {
    id: chartView
    required property appDistributionModel chart

    objectName: "stats.apps"
    width: parent ? parent.width : 0
    spacing: 14

    StatsEmptyNote {
        visible: !chartView.chart.hasChart
        message: chartView.chart.emptyMessage
        minHeight: 128
        overDark: false
    }

    Row {
        id: strip
        visible: chartView.chart.hasChart
        width: parent.width
        height: 10
        readonly property int count: chartView.chart.rows.length
        Repeater {
            model: chartView.chart.rows
            // The first and last segments carry the strip's rounded ends; a clip
            // squares their inner corners.
            Item {
                id: segment
                required property appShareRow modelData
                required property int index
                width: modelData.share * strip.width
                height: strip.height
                clip: true
                Rectangle {
                    readonly property bool first: segment.index === 0
                    readonly property bool last: segment.index === strip.count - 1
                    x: first ? 0 : -radius
                    width: segment.width + (first ? 0 : radius) + (last ? 0 : radius)
                    height: parent.height
                    radius: first || last ? 5 : 0
                    color: segment.modelData.accent ? Tokens.accent : Tokens.ink
                    opacity: segment.modelData.opacity
                }
            }
        }
    }

    Column {
        visible: chartView.chart.hasChart
        width: parent.width
        spacing: 8
        Repeater {
            model: chartView.chart.rows
            Item {
                id: line
                required property appShareRow modelData
                width: parent.width
                height: Math.max(name.implicitHeight, count.implicitHeight)
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 9
                    height: 9
                    radius: 2
                    color: line.modelData.accent ? Tokens.accent : Tokens.ink
                    opacity: line.modelData.opacity
                }
                Text {
                    id: name
                    objectName: "stats.apps.name." + line.modelData.id
                    x: 19
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, percent.x - 8 - x)
                    text: line.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Tokens.display(12.5)
                    color: Tokens.ink2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: percent
                    anchors.right: count.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.modelData.percent
                    textFormat: Text.PlainText
                    font: Tokens.mono(11)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: count
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 50
                    horizontalAlignment: Text.AlignRight
                    text: line.modelData.count
                    textFormat: Text.PlainText
                    font: Tokens.mono(11)
                    color: Tokens.inkFaint
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
