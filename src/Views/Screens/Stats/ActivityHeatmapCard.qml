import QtQuick
import Quorvik

// The thirteen weeks of daily activity in their own card, with the less-to-more legend
// beside the title while there is daily data.
StatsCard {
    id: card
    required property activityHeatmapModel model

    objectName: "stats.activity"
    title: "Activity"
    accessory: Row {
        visible: card.model.showsLegend
        spacing: 4
        HeatmapCells {
            id: legendScale
            levels: [0, 1, 2, 3, 4]
            rows: 1
            cols: 5
            dark: Tokens.dark
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("less")
            textFormat: Text.PlainText
            font: Tokens.mono(9.5)
            color: Tokens.inkFaint
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            model: 5
            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                radius: 2
                color: legendScale.colors[index]
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("more")
            textFormat: Text.PlainText
            font: Tokens.mono(9.5)
            color: Tokens.inkFaint
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    StatsEmptyNote {
        visible: !card.model.hasChart
        message: card.model.emptyMessage
        minHeight: 92
        overDark: false
    }
    Heatmap {
        visible: card.model.hasChart
        width: parent.width
        height: 95
        levels: card.model.levels
        rows: card.model.rows
        cols: card.model.cols
    }
}
