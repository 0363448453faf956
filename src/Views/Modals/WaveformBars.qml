import QtQuick
import Quorvik

// A row of capsule bars, 2 points wide and 2 apart, centred in the width and on one
// another: bar i is max(height × v, 2) high at opacity 0.5 + 0.5 × v, v its sample.
Item {
    id: bars
    property list<real> samples
    property int count: 48

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        height: bars.height
        spacing: 2
        Repeater {
            model: bars.count
            delegate: Item {
                required property int index
                readonly property real v: index < bars.samples.length ? bars.samples[index] : 0
                width: 2
                height: bars.height
                GradientFill {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 2
                    height: Math.max(bars.height * parent.v, 2)
                    radius: 1
                    gradient: Tokens.accentGrad
                    opacity: 0.5 + 0.5 * parent.v
                }
            }
        }
    }
}
