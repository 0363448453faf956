import QtQuick
import Quorvik

// One chart bar's slot, as tall as the chart, with the bar standing at its bottom,
// rounded at its two top corners only: the accent gradient when highlighted, else
// `color` at the bar's opacity. A bar of height 0 keeps its slot (a row lays out no
// item of height 0) and draws nothing.
Item {
    id: slot
    property real barHeight: 0
    property bool highlighted: false
    property color color: Tokens.ink
    property real barOpacity: 1
    property real radius: 2

    Item {
        id: bar
        anchors.bottom: parent.bottom
        width: slot.width
        height: slot.barHeight
        clip: true
        visible: slot.barHeight > 0

        // Taller than the bar by the radius, so the clip squares the bottom corners.
        Rectangle {
            visible: !slot.highlighted
            width: bar.width
            height: bar.height + slot.radius
            radius: slot.radius
            color: slot.color
            opacity: slot.barOpacity
        }
        Loader {
            active: slot.highlighted
            sourceComponent: GradientFill {
                width: bar.width
                height: bar.height + slot.radius
                radius: slot.radius
                gradient: Tokens.accentGrad
            }
        }
    }
}
