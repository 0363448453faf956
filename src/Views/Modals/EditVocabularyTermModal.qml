import QtQuick
import QtQuick.Controls
import Quorvik

// The dictionary entry editor in the modal frame: a plain word, or with the switch on
// a correction (what dictation hears and what it should write). Every rule is the
// model's; Return in either input saves, Escape closes, the focus starts in the term.
ModalChrome {
    id: modal
    required property EditVocabularyTermModel model

    objectName: "modal.vocabularyTerm"
    title: model ? model.title : ""
    subtitle: model ? model.subtitle : ""
    cardWidth: 470
    onClose: if (model) model.close()

    Connections {
        target: modal.model
        function onFocusReplacementRequested() { replacementField.takeFocus() }
    }

    EscapeKeyMonitor {
        onAction: if (modal.model) modal.model.close()
    }

    // Beside the word, or beside the replacement in a correction; only the one shown
    // carries the name.
    component Counter: Text {
        objectName: visible ? "vocabularyTerm.counter" : ""
        text: modal.model ? modal.model.counterText : ""
        textFormat: Text.PlainText
        font: Tokens.mono(10)
        color: modal.model && modal.model.overLimit ? Tokens.warn : Tokens.inkMute
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Column {
        width: parent.width
        spacing: 16

        Row {
            spacing: 6
            AppSwitch {
                id: correctionSwitch
                objectName: "vocabularyTerm.switch"
                anchors.verticalCenter: parent.verticalCenter
                checked: modal.model ? modal.model.isCorrection : false
                onToggled: (on) => modal.model.isCorrection = on
                Accessible.name: switchLabel.text
            }
            Text {
                id: switchLabel
                anchors.verticalCenter: parent.verticalCenter
                text: "Correct a misspelling"
                textFormat: Text.PlainText
                font: Tokens.display(12.5, Font.Medium)
                color: Tokens.ink
                MouseArea {
                    anchors.fill: parent
                    onClicked: modal.model.isCorrection = !modal.model.isCorrection
                }
            }
            SymbolIcon {
                objectName: "vocabularyTerm.help"
                anchors.verticalCenter: parent.verticalCenter
                name: "questionmark.circle"
                fallback: "?"
                size: 11.5
                color: Tokens.inkFaint
                Accessible.role: Accessible.StaticText
                Accessible.name: "Help"
                Accessible.description: modal.model ? modal.model.correctionHelp : ""
                HoverHandler { id: helpHover }
                ToolTip.visible: helpHover.hovered
                ToolTip.delay: 400
                ToolTip.text: modal.model ? modal.model.correctionHelp : ""
            }
        }

        // One term input in both forms, so switching keeps its text and its focus.
        Column {
            id: form
            width: parent.width
            spacing: 8
            readonly property bool correction: modal.model ? modal.model.isCorrection : false

            Item {
                width: parent.width
                height: Math.max(termLabel.implicitHeight, plainCounter.implicitHeight)
                ModalFieldLabel {
                    id: termLabel
                    anchors.baseline: parent.bottom
                    anchors.baselineOffset: -3
                    label: form.correction ? "When it hears" : "Word"
                }
                Counter {
                    id: plainCounter
                    visible: !form.correction
                    anchors.right: parent.right
                    anchors.baseline: termLabel.baseline
                }
            }
            ModalTextField {
                id: termField
                width: parent.width
                inputFocus: true // on opening
                inputName: "vocabularyTerm.term"
                placeholder: form.correction ? "affect" : "Add a new word"
                text: modal.model ? modal.model.term : ""
                onEdited: (text) => modal.model.term = text
                onSubmitted: modal.model.save()
            }
            Item {
                visible: form.correction
                width: 1
                height: 6 // 14 between the two groups
            }
            Item {
                visible: form.correction
                width: parent.width
                height: Math.max(replacementLabel.implicitHeight, correctionCounter.implicitHeight)
                ModalFieldLabel {
                    id: replacementLabel
                    anchors.baseline: parent.bottom
                    anchors.baselineOffset: -3
                    label: "Write it as"
                }
                Counter {
                    id: correctionCounter
                    anchors.right: parent.right
                    anchors.baseline: replacementLabel.baseline
                }
            }
            ModalTextField {
                id: replacementField
                visible: form.correction
                width: parent.width
                inputName: "vocabularyTerm.replacement"
                placeholder: "effect"
                text: modal.model ? modal.model.replacement : ""
                onEdited: (text) => modal.model.replacement = text
                onSubmitted: modal.model.save()
            }
        }

        // Why the last save of these texts failed.
        Text {
            objectName: "vocabularyTerm.error"
            visible: text !== ""
            width: parent.width
            text: modal.model ? modal.model.errorText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.mono(11)
            color: Tokens.err
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    footer: [
        AppButton {
            objectName: "vocabularyTerm.cancel"
            title: "Cancel"
            kind: AppButton.Ghost
            onClicked: modal.model.close()
        },
        AppButton {
            objectName: "vocabularyTerm.save"
            readonly property bool disabled: !modal.model || modal.model.saveDisabled
            title: modal.model ? modal.model.primaryTitle : ""
            kind: disabled ? AppButton.Normal : AppButton.Primary
            opacity: disabled ? 0.45 : 1
            enabled: !disabled
            onClicked: modal.model.save()
        }
    ]
}
