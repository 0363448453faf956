import QtQuick
import Quorvik

// The microphone test: the last 48 levels as bars, the level in dB and a verdict,
// and under a refused microphone what to do about it. The model runs the monitor
// while the modal is shown.
ModalChrome {
    id: modal
    required property TestMicModel model

    objectName: "modal.testMic"
    title: "Test microphone"
    subtitle: "Speak normally for a few seconds. The bars should react to your voice."
    cardWidth: 470
    onClose: if (model) model.close()

    EscapeKeyMonitor {
        onAction: if (modal.model) modal.model.close()
    }

    Column {
        width: parent.width
        spacing: 16

        Rectangle {
            width: parent.width
            height: 58 + 24
            radius: 12
            color: Tokens.paper3
            WaveformBars {
                objectName: "testMic.bars"
                anchors.fill: parent
                anchors.margins: 12
                samples: modal.model ? modal.model.samples : []
                count: 48
            }
        }

        Row {
            width: parent.width
            spacing: 12
            Text {
                objectName: "testMic.readout"
                anchors.verticalCenter: parent.verticalCenter
                text: modal.model ? modal.model.dbReadout : ""
                textFormat: Text.PlainText
                font: Tokens.mono(16, Font.Medium)
                color: Tokens.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "·"
                textFormat: Text.PlainText
                font: Tokens.display(12)
                color: Tokens.inkFaint
            }
            Text {
                objectName: "testMic.verdict"
                anchors.verticalCenter: parent.verticalCenter
                text: modal.model ? modal.model.qualityDescription : ""
                textFormat: Text.PlainText
                font: Tokens.display(12)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Text {
            objectName: "testMic.denied"
            visible: modal.model ? modal.model.denied : false
            width: parent.width
            text: modal.model ? modal.model.deniedText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.display(11)
            color: Tokens.warn
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    footer: [
        AppButton {
            objectName: "testMic.done"
            title: "Done"
            kind: AppButton.Primary
            onClicked: modal.model.close()
        }
    ]
}
