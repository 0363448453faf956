import QtQuick
import Quorvik

// Activity levels 0 to 4 as small rounded squares in the accent colour, column after
// column, with the day letters beside the rows. The height follows from `rows`; the
// columns share the width evenly.
Item {
    id: heat
    required property list<int> levels
    required property int rows
    required property int cols

    readonly property int cell: 11
    readonly property int gap: 3
    readonly property real gridWidth: Math.max(0, width - labels.width - 8)

    implicitHeight: rows > 0 ? rows * cell + (rows - 1) * gap : 0

    HeatmapCells {
        id: cells
        levels: heat.levels
        rows: heat.rows
        cols: heat.cols
        dark: Tokens.dark
    }

    Column {
        id: labels
        spacing: heat.gap
        Repeater {
            model: heat.rows
            Text {
                required property int index
                width: 10
                height: heat.cell
                text: cells.rowLabel(index)
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font: Tokens.mono(9)
                color: Tokens.inkFaint
            }
        }
    }

    Row {
        x: labels.width + 8
        spacing: heat.gap
        Repeater {
            model: heat.cols
            Item {
                id: column
                required property int index
                width: heat.cols > 0 ? Math.max(heat.cell, (heat.gridWidth - (heat.cols - 1) * heat.gap) / heat.cols) : 0
                height: heat.implicitHeight
                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: heat.gap
                    Repeater {
                        model: heat.rows
                        Rectangle {
                            required property int index
                            objectName: "heatmap.cell." + column.index + "." + index
                            width: heat.cell
                            height: heat.cell
                            radius: 2
                            color: cells.colors[column.index * heat.rows + index]
                        }
                    }
                }
            }
        }
    }
}
