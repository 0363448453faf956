import QtQuick
import QtQuick.Controls
import Quorvik

// The card in which an entry's final text is edited: the editor grows with the text
// from 96 to 360 and then scrolls; beneath it the hint or the save error, Cancel and
// Save. The editor only writes the draft, so its caret and input method survive.
Rectangle {
    id: card
    required property HistoryEditModel model

    objectName: "history.detail.editorCard"
    implicitHeight: editorArea.height + 0.5 + footer.height
    radius: 12
    color: Tokens.bgRaised
    border.width: editor.activeFocus ? 1.5 : 0.5
    border.color: editor.activeFocus ? Tokens.accent : Tokens.rule

    CastShadow {
        z: -1
        target: card
        cornerRadius: card.radius
        shadow: Tokens.cardShadow
    }

    function save() {
        if (card.model.canSave)
            card.model.startSave()
    }

    ScrollView {
        id: editorArea
        width: parent.width
        height: Math.min(360, Math.max(96, editor.implicitHeight))
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        TextArea {
            id: editor
            objectName: "history.detail.editor"
            leftPadding: 15
            rightPadding: 15
            topPadding: 18
            bottomPadding: 18
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            selectByMouse: true
            persistentSelection: true
            font: Tokens.display(14)
            color: Tokens.ink
            selectionColor: Tokens.accentSoft
            selectedTextColor: Tokens.ink
            background: null
            Accessible.role: Accessible.EditableText
            Accessible.name: "Final text"
            Accessible.multiLine: true

            // Set once: the text is the editor's own from here on.
            Component.onCompleted: {
                text = card.model.draft
                cursorPosition = length
                forceActiveFocus()
            }
            onTextChanged: card.model.draft = text

            // Before the editor's own handling, which takes Return as a new line.
            Keys.onPressed: (event) => {
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                        && (event.modifiers & Qt.ControlModifier)) {
                    event.accepted = true
                    card.save()
                } else if (event.key === Qt.Key_Escape) {
                    event.accepted = true
                    card.model.cancel()
                }
            }
        }
    }

    Rectangle {
        id: hairline
        anchors.top: editorArea.bottom
        width: parent.width
        height: 0.5
        color: Tokens.rule
    }

    Item {
        id: footer
        anchors.top: hairline.bottom
        width: parent.width
        height: Math.max(status.implicitHeight, saveButton.implicitHeight) + 20

        Text {
            id: status
            objectName: card.model.hasError ? "history.detail.editError" : "history.detail.editHint"
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, cancelButton.x - 8 - x)
            text: card.model.hasError ? card.model.errorMessage : "Ctrl+Return to save \u00B7 esc to cancel"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: card.model.hasError ? Tokens.display(11.5, Font.Medium) : Tokens.mono(10.5)
            color: card.model.hasError ? Tokens.err : Tokens.inkMute
            Accessible.role: card.model.hasError ? Accessible.AlertMessage : Accessible.StaticText
            Accessible.name: text
        }
        AppButton {
            id: cancelButton
            objectName: "history.detail.cancel"
            anchors.right: saveButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            title: "Cancel"
            kind: AppButton.Ghost
            enabled: !card.model.isSaving
            onClicked: card.model.cancel()
        }
        AppButton {
            id: saveButton
            objectName: "history.detail.save"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            title: card.model.isSaving ? "Saving…" : "Save"
            kind: card.model.canSave || card.model.isSaving ? AppButton.Primary : AppButton.Normal
            opacity: card.model.canSave || card.model.isSaving ? 1 : 0.45
            enabled: card.model.canSave
            onClicked: card.save()
        }
    }

    // Escape anywhere in the card, the editor aside.
    Keys.onEscapePressed: card.model.cancel()
}
