import QtQuick
import Quorvik

// The clean-up of a dictation failed and the raw text went in: Retry or Dismiss.
Item {
    id: prompt
    required property IndicatorController controller
    property int hoveredRegion: -1

    width: 268
    height: 46
    objectName: "recording.indicator.reframeFailed"
    Accessible.role: Accessible.Grouping
    Accessible.name: "AI reframing failed. You can try again."

    Row {
        anchors.centerIn: parent
        spacing: 10
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                text: qsTr("AI reframing failed.")
                textFormat: Text.PlainText
                font: Tokens.display(11, Font.Medium)
                color: "white"
            }
            Text {
                text: qsTr("You can try again.")
                textFormat: Text.PlainText
                font: Tokens.display(11, Font.Medium)
                color: "white"
            }
        }
        IndicatorTextButton {
            objectName: "recording.indicator.reframeRetry"
            anchors.verticalCenter: parent.verticalCenter
            controller: prompt.controller
            regionName: "cleanupRetry"
            title: "Retry"
            hoveredRegion: prompt.hoveredRegion
        }
        IndicatorTextButton {
            objectName: "recording.indicator.reframeDismiss"
            anchors.verticalCenter: parent.verticalCenter
            controller: prompt.controller
            regionName: "cleanupDismiss"
            title: "Dismiss"
            hoveredRegion: prompt.hoveredRegion
        }
    }
}
