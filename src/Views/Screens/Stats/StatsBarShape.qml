import QtQuick
import Quorvik

// One chart bar, rounded at its two top corners only: the accent gradient when
// highlighted, else `color` at the bar's opacity. A bar of height 0 draws nothing.
Item {
    id: bar
    property bool highlighted: false
    property color color: Tokens.ink
    property real barOpacity: 1
    property real radius: 2

    clip: true
    visible: height > 0

    // Taller than the bar by the radius, so the clip squares the bottom corners.
    Rectangle {
        visible: !bar.highlighted
        width: bar.width
        height: bar.height + bar.radius
        radius: bar.radius
        color: bar.color
        opacity: bar.barOpacity
    }
    Loader {
        active: bar.highlighted
        sourceComponent: GradientFill {
            width: bar.width
            height: bar.height + bar.radius
            radius: bar.radius
            gradient: Tokens.accentGrad
        }
    }
}
