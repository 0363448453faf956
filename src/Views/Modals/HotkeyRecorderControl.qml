import QtQuick
import Quorvik

// The hotkey recorder's control: the label, then a pill with the binding's keys, or
// "Press a key or combo…" while it records; a click on the row starts or stops the
// recording. Under it, for a binding without modifiers, the warning that a single key
// is taken from every application. It records through its key monitor; every rule is
// the model's. The rebind modal embeds it collapsed to no height, for its capture alone.
Item {
    id: control
    required property RebindModel model
    property string label: ""

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    clip: true

    HotkeyRecorderView {
        objectName: "recorder.monitor"
        width: 0
        height: 0
        model: control.model
    }

    Column {
        id: column
        width: control.width
        spacing: 4
        // Nothing of it is read out while it is collapsed.
        visible: control.height > 0

        Item {
            objectName: "recorder.button"
            width: parent.width
            height: Math.max(labelText.implicitHeight, pill.height)
            Accessible.role: Accessible.Button
            Accessible.name: control.label + ": " + (control.model && control.model.recording
                ? control.model.recordingPrompt : hint.Accessible.name)
            Accessible.onPressAction: if (control.model) control.model.toggleRecording()

            Text {
                id: labelText
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: control.label
                textFormat: Text.PlainText
                font: Tokens.display(13)
                color: Tokens.ink
            }
            Rectangle {
                id: pill
                objectName: "recorder.pill"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: pillContent.width + 20
                height: pillContent.height + 8
                radius: 6
                color: Tokens.paper3
                readonly property color tint: control.model && control.model.recording ? Tokens.warn : Tokens.inkMute
                Item {
                    id: pillContent
                    anchors.centerIn: parent
                    width: control.model && control.model.recording ? prompt.implicitWidth : hint.implicitWidth
                    height: Math.max(prompt.implicitHeight, hint.implicitHeight)
                    Text {
                        id: prompt
                        objectName: "recorder.prompt"
                        anchors.centerIn: parent
                        visible: control.model && control.model.recording
                        text: control.model ? control.model.recordingPrompt : ""
                        textFormat: Text.PlainText
                        font: Tokens.mono(13)
                        color: pill.tint
                    }
                    KeyboardShortcutHint {
                        id: hint
                        anchors.centerIn: parent
                        visible: !prompt.visible
                        keyCode: control.model ? control.model.keyCode : 0xFFFF
                        modifiers: control.model ? control.model.modifiers : 0
                        pointSize: 13
                        fontWeight: Font.Medium
                        color: pill.tint
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (control.model) control.model.toggleRecording()
            }
        }

        Row {
            objectName: "recorder.warning"
            visible: control.model && control.model.showsSingleKeyWarning
            spacing: 4
            SymbolIcon {
                anchors.top: parent.top
                anchors.topMargin: 1
                name: "exclamationmark.triangle.fill"
                size: 10
                color: Tokens.warn
            }
            Text {
                text: control.model ? control.model.singleKeyWarning : ""
                textFormat: Text.PlainText
                font: Tokens.display(11)
                color: Tokens.warn
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
