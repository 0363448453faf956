import QtQuick
import Quorvik

// The transform editor in the modal frame: name, description, prompt and glyph. Every
// rule is the model's. Escape closes it, as every modal; the screen that shows it
// places it in a window layer of its own.
ModalChrome {
    id: modal
    required property EditTransformModel model

    objectName: "modal.transform"
    title: model ? model.title : ""
    subtitle: model ? model.subtitle : ""
    cardWidth: 510
    onClose: if (model) model.close()

    EscapeKeyMonitor {
        enabled: modal.enabled
        onAction: modal.close()
    }

    Column {
        width: parent.width
        spacing: 16

        ModalFieldLabel { label: "Name" }
        ModalTextField {
            width: parent.width
            inputName: "transform.name"
            placeholder: "Polish"
            text: modal.model ? modal.model.name : ""
            onEdited: (text) => modal.model.name = text
        }
        ModalFieldLabel { label: "Description" }
        ModalTextField {
            width: parent.width
            inputName: "transform.description"
            placeholder: "Short, optional summary shown beneath the name"
            fontSize: 12.5
            text: modal.model ? modal.model.description : ""
            onEdited: (text) => modal.model.description = text
        }
        Item {
            width: parent.width
            height: Math.max(promptLabel.implicitHeight, counter.implicitHeight)
            ModalFieldLabel {
                id: promptLabel
                anchors.baseline: parent.bottom
                anchors.baselineOffset: -3
                label: "Prompt"
            }
            Text {
                id: counter
                objectName: "transform.counter"
                anchors.right: parent.right
                anchors.baseline: promptLabel.baseline
                text: modal.model ? modal.model.counterText : ""
                textFormat: Text.PlainText
                font: Tokens.mono(10)
                color: modal.model && modal.model.overLimit ? Tokens.warn : Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Rectangle {
            id: promptBox
            width: parent.width
            height: Math.min(200, Math.max(140, prompt.contentHeight + 18))
            radius: 7
            color: Tokens.paper3
            border.width: prompt.activeFocus ? 1.5 : 0.5
            border.color: prompt.activeFocus ? Tokens.accent : Tokens.rule
            FocusRing { visible: prompt.WindowFocus.visual }
            Flickable {
                id: flick
                anchors.fill: parent
                anchors.margins: 9
                contentWidth: width
                contentHeight: prompt.contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                function follow(r) {
                    if (r.y < contentY)
                        contentY = r.y
                    else if (r.y + r.height > contentY + height)
                        contentY = r.y + r.height - height
                }
                TextEdit {
                    id: prompt
                    objectName: "transform.prompt"
                    width: flick.width
                    height: Math.max(flick.height, contentHeight)
                    text: modal.model ? modal.model.prompt : ""
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: Tokens.mono(11.5)
                    color: Tokens.ink
                    selectByMouse: true
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Prompt"
                    onTextChanged: if (modal.model && text !== modal.model.prompt) modal.model.prompt = text
                    onCursorRectangleChanged: flick.follow(cursorRectangle)
                }
            }
        }
        Text { objectName: "transform.sizeMessage"; width: parent.width; visible: text !== ""; text: modal.model ? modal.model.sizeMessage : ""; textFormat: Text.PlainText; wrapMode: Text.Wrap; font: Tokens.display(11.5); color: Tokens.warn; Accessible.role: Accessible.AlertMessage; Accessible.name: text }
        ModalFieldLabel { label: "Glyph" }
        Row {
            spacing: 7
            Repeater {
                model: modal.model ? modal.model.glyphChoices : []
                delegate: Rectangle {
                    required property string modelData
                    readonly property bool selected: modal.model && modal.model.glyph === modelData
                    objectName: "transform.glyph." + modelData
                    width: 34
                    height: 30
                    radius: 7
                    color: selected ? Tokens.accentSoft : Tokens.paper3
                    border.width: selected ? 1 : 0.5
                    border.color: selected ? Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.7) : Tokens.rule
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modal.model ? modal.model.glyphName(modelData) : modelData
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.onPressAction: modal.model.glyph = modelData
                    activeFocusOnTab: true
                    WindowFocus.onActivated: modal.model.glyph = modelData
                    FocusRing {}
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: parent.modelData
                        size: 14
                        color: parent.selected ? Tokens.accent : Tokens.inkMute
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: modal.model.glyph = parent.modelData
                    }
                }
            }
        }
    }

    footer: [
        AppButton {
            objectName: "transform.cancel"
            title: "Cancel"
            kind: AppButton.Ghost
            onClicked: modal.model.close()
        },
        AppButton {
            objectName: "transform.save"
            readonly property bool disabled: !modal.model || modal.model.saveDisabled
            title: modal.model ? modal.model.primaryTitle : ""
            kind: disabled ? AppButton.Normal : AppButton.Primary
            opacity: disabled ? 0.45 : 1
            enabled: !disabled
            onClicked: modal.model.save()
        }
    ]
}
