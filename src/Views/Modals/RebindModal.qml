import QtQuick
import Quorvik

// Capturing a new shortcut: the draft as large key caps on a dashed card, what is
// missing or wrong (or why the store refused it) on one line, Cancel and Save. The
// recorder's control is collapsed to nothing and takes the window's keys while the
// modal is shown; every rule is the model's.
ModalChrome {
    id: modal
    required property RebindModel model

    objectName: "modal.rebind"
    title: model ? model.title : ""
    subtitle: model ? model.subtitle : ""
    cardWidth: 470
    onClose: if (model) model.close()

    // The recorder's capture alone: its control collapsed to no height.
    HotkeyRecorderControl {
        objectName: "rebind.recorder"
        width: parent.width
        height: 0
        model: modal.model
    }

    Column {
        width: parent.width
        spacing: 14

        Item {
            objectName: "rebind.card"
            width: parent.width
            height: cardColumn.implicitHeight + 60
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: Tokens.accentSoft
            }
            DashedOutline {
                anchors.fill: parent
                radius: 16
                color: Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.55)
                lineWidth: 1.5
                dash: 5
                gap: 4
            }
            Column {
                id: cardColumn
                anchors.centerIn: parent
                width: parent.width - 24
                spacing: 12
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "listening…".toUpperCase()
                    textFormat: Text.PlainText
                    font: Tokens.eyebrowFont
                    color: Tokens.accentText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: combo.width * 1.35
                    height: combo.height * 1.35 + 16
                    KeyComboView {
                        id: combo
                        objectName: "rebind.combo"
                        anchors.centerIn: parent
                        scale: 1.35
                        keyCode: modal.model ? modal.model.keyCode : 0xFFFF
                        modifiers: modal.model ? modal.model.modifiers : 0
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "press a key or combo · esc clears, esc again cancels"
                    textFormat: Text.PlainText
                    font: Tokens.mono(10.5)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "rebind.modifierHint"
                    visible: modal.model ? !modal.model.modifierRequirementSatisfied : false
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 2
                    text: modal.model ? modal.model.modifierHint : ""
                    textFormat: Text.PlainText
                    font: Tokens.display(11.5, Font.Medium)
                    color: Tokens.warn
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Text {
            objectName: "rebind.message"
            visible: text !== ""
            width: parent.width
            text: modal.model ? modal.model.message : ""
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
            objectName: "rebind.cancel"
            title: "Cancel"
            kind: AppButton.Ghost
            onClicked: modal.model.close()
        },
        AppButton {
            objectName: "rebind.save"
            readonly property bool disabled: !modal.model || modal.model.saveDisabled
            title: "Save"
            kind: disabled ? AppButton.Normal : AppButton.Primary
            opacity: disabled ? 0.45 : 1
            enabled: !disabled
            onClicked: modal.model.save()
        }
    ]
}
