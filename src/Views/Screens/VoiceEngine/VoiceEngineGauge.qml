import QtQuick
import Quorvik

// A vertical gauge: the fill rises on its spring to the model's height, then the value
// and the title. One accessible element ("Speed 90 percent"); its parts stay hidden.
Column {
    id: meter
    required property voiceEngineGauge gauge

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: meter.gauge.accessibleName

    Rectangle {
        id: track
        anchors.horizontalCenter: parent.horizontalCenter
        width: 22
        height: 96
        radius: width / 2
        color: Tokens.paper3
        border.width: 0.5
        border.color: Tokens.rule
        Accessible.ignored: true

        Rectangle {
            objectName: "voiceEngine.gauge." + meter.gauge.title + ".fill"
            anchors.bottom: parent.bottom
            width: parent.width
            height: meter.gauge.fill
            radius: width / 2
            visible: height > 0
            gradient: Gradient {
                GradientStop { position: 0; color: meter.gauge.topColor }
                GradientStop { position: 1; color: meter.gauge.bottomColor }
            }
            Behavior on height {
                SpringAnimation { spring: meter.gauge.spring; damping: meter.gauge.damping; epsilon: 0.25 }
            }
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: meter.gauge.valueText
        textFormat: Text.PlainText
        font: Tokens.mono(11.5, Font.DemiBold)
        color: Tokens.ink
        Accessible.ignored: true
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: meter.gauge.title.toUpperCase()
        textFormat: Text.PlainText
        font.family: Tokens.mono(10, Font.Medium).family
        font.pixelSize: Tokens.pixelSize(10)
        font.weight: Font.Medium
        font.letterSpacing: 0.4
        color: Tokens.inkFaint
        Accessible.ignored: true
    }
}
