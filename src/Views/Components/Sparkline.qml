import QtQuick
import QtQuick.Shapes
import Quorvik

// A series as a line over a softly filled area, three faint guide lines and a dot on
// the newest value, scaled to fill whatever size the view is given.
Item {
    id: spark
    required property list<real> values
    required property color gridColor
    property color lineColor: Tokens.accent
    property real fillOpacity: 0.12
    property bool showLastDot: true

    SparklinePath {
        id: path
        values: spark.values
        width: spark.width
        height: spark.height
    }

    Shape {
        anchors.fill: parent

        ShapePath {
            strokeColor: spark.gridColor
            strokeWidth: 0.5
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            startX: 0
            startY: path.guides[0]
            PathLine { x: spark.width; y: path.guides[0] }
            PathMove { x: 0; y: path.guides[1] }
            PathLine { x: spark.width; y: path.guides[1] }
            PathMove { x: 0; y: path.guides[2] }
            PathLine { x: spark.width; y: path.guides[2] }
        }
        ShapePath {
            strokeColor: "transparent"
            fillColor: Qt.rgba(spark.lineColor.r, spark.lineColor.g, spark.lineColor.b,
                               spark.lineColor.a * spark.fillOpacity)
            PathPolyline { path: path.area }
        }
        ShapePath {
            strokeColor: spark.lineColor
            strokeWidth: 1.6
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathPolyline { path: path.line }
        }
    }

    Rectangle {
        objectName: "sparkline.dot"
        visible: spark.showLastDot && path.hasNewest
        x: path.newest.x - 2
        y: path.newest.y - 2
        width: 4
        height: 4
        radius: 2
        color: spark.lineColor
    }
}
