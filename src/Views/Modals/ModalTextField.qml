import QtQuick
import Quorvik

// A modal form's single-line input: a plain field in a rounded box, ringed with the
// accent while it has the focus. `submitted` is Return.
Rectangle {
    id: field
    property string placeholder: ""
    property alias text: input.text
    property alias inputName: input.objectName
    property alias input: input
    // Whether the input is its focus scope's focus (the field focused on opening).
    property alias inputFocus: input.focus
    property real fontSize: 13
    signal edited(string text)
    signal submitted()

    function takeFocus() { input.forceActiveFocus() }

    implicitHeight: input.implicitHeight + 16
    radius: 7
    color: Tokens.paper3
    border.width: input.activeFocus ? 1.5 : 0.5
    border.color: input.activeFocus ? Tokens.accent : Tokens.rule
    clip: true

    TextInput {
        id: input

        activeFocusOnTab: true
        anchors.fill: parent
        anchors.leftMargin: 11
        anchors.rightMargin: 11
        verticalAlignment: TextInput.AlignVCenter
        font: Tokens.display(field.fontSize)
        color: Tokens.ink
        clip: true
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
        onTextEdited: field.edited(text)
        Keys.onReturnPressed: field.submitted()
        Keys.onEnterPressed: field.submitted()
    }
    Text {
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        visible: input.text === "" && input.preeditText === ""
        text: field.placeholder
        textFormat: Text.PlainText
        font: Tokens.display(field.fontSize)
        color: Tokens.inkFaint
        elide: Text.ElideRight
    }
}
