import QtQuick
import Quorvik

// The recording pill's content: the live level in the chosen look, behind the paste
// target's icon when one is known. The pill keeps its 64 points; the waveform gives up
// the icon's room (48 points without it, 33 with it).
Item {
    id: controls
    property int waveformStyle: 0 // bars, wave, spectrum
    // var hands the recorder's float list on as it is: list<real> would copy it at every level.
    property var levels: []
    property string pasteTargetIcon: ""
    property string label: "Recording"

    width: 64
    height: 24
    objectName: "recording.indicator.recording"
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        x: 8
        width: parent.width - 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Loader {
            active: controls.pasteTargetIcon !== ""
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: IndicatorPasteTargetIcon { iconSource: controls.pasteTargetIcon }
        }

        Loader {
            id: waveform
            objectName: "waveform"
            anchors.verticalCenter: parent.verticalCenter
            width: controls.pasteTargetIcon !== "" ? parent.width - 12 - 3 : parent.width
            height: 14
            sourceComponent: controls.waveformStyle === 1 ? waveLine : barRow
        }
    }

    Component {
        id: barRow
        IndicatorBars {
            spectrum: controls.waveformStyle === 2
            levels: controls.levels
        }
    }
    Component {
        id: waveLine
        IndicatorWaveLine { levels: controls.levels }
    }
}
