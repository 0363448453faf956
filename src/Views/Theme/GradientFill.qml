import QtQuick
import QtQuick.Shapes
import Quorvik

// A rounded rectangle filled with one of the theme's gradients along its own axis
// (the diagonal ones from corner to corner), up to three stops.
Shape {
    id: fill
    required property appGradient gradient
    property real radius: 0

    readonly property int stopCount: gradient.colors.length
    function stopAt(i) { return Math.min(i, Math.max(stopCount - 1, 0)) }

    RoundedRectPath {
        boxWidth: fill.width
        boxHeight: fill.height
        radius: fill.radius
        strokeColor: "transparent"
        fillGradient: LinearGradient {
            x1: fill.gradient.start.x * fill.width
            y1: fill.gradient.start.y * fill.height
            x2: fill.gradient.end.x * fill.width
            y2: fill.gradient.end.y * fill.height
            GradientStop { position: fill.gradient.positions[fill.stopAt(0)]; color: fill.gradient.colors[fill.stopAt(0)] }
            GradientStop { position: fill.gradient.positions[fill.stopAt(1)]; color: fill.gradient.colors[fill.stopAt(1)] }
            GradientStop { position: fill.gradient.positions[fill.stopAt(2)]; color: fill.gradient.colors[fill.stopAt(2)] }
        }
    }
}
