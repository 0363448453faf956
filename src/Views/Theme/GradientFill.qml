import QtQuick
import QtQuick.Shapes
import Quorvik

// A rounded rectangle filled with one of the theme's gradients along its own axis
// (the diagonal ones from corner to corner), up to three stops.
Shape {
    id: fill
    required property appGradient gradient
    property real radius: 0

    RoundedRectPath {
        boxWidth: fill.width
        boxHeight: fill.height
        radius: fill.radius
        strokeColor: "transparent"
        fillGradient: LinearGradient {
            x1: fill.gradient.startX * fill.width
            y1: fill.gradient.startY * fill.height
            x2: fill.gradient.endX * fill.width
            y2: fill.gradient.endY * fill.height
            GradientStop { position: fill.gradient.position0; color: fill.gradient.color0 }
            GradientStop { position: fill.gradient.position1; color: fill.gradient.color1 }
            GradientStop { position: fill.gradient.position2; color: fill.gradient.color2 }
        }
    }
}
