import QtQuick
import QtQuick.Shapes
import Quorvik

// A dashed outline drawn inside the edge of a rounded rectangle: `dash` long, `gap`
// apart, `lineWidth` wide.
Shape {
    id: outline
    property real radius: 0
    property color color: Tokens.accent
    property real lineWidth: 1.5
    property real dash: 5
    property real gap: 4

    RoundedRectPath {
        boxWidth: outline.width
        boxHeight: outline.height
        radius: outline.radius
        inset: outline.lineWidth / 2
        fillColor: "transparent"
        strokeColor: outline.color
        strokeWidth: outline.lineWidth
        strokeStyle: ShapePath.DashLine
        // The pattern is in units of the line's width.
        dashPattern: [outline.dash / outline.lineWidth, outline.gap / outline.lineWidth]
        capStyle: ShapePath.FlatCap
    }
}
