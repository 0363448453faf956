import QtQuick
import Quorvik

// A screen not built yet: its header and a note field whose text is its own view state.
Rectangle {
    id: screen
    required property string route
    required property string title

    objectName: "screen." + route
    color: Tokens.paper

    Column {
        x: 32
        y: 22
        width: parent.width - 64
        spacing: 8
        Text {
            text: screen.route.toUpperCase()
            font.family: Tokens.mono(10.5, Font.Medium).family
            font.pixelSize: Tokens.pixelSize(10.5)
            font.weight: Font.Medium
            font.letterSpacing: 0.4
            color: Tokens.inkFaint
        }
        Text {
            objectName: "screen." + screen.route + ".title"
            text: screen.title
            font: Tokens.display(29, Font.Bold)
            color: Tokens.ink
        }
        Item { width: 1; height: 16 }
        Text {
            text: "This screen is not part of this build yet."
            font: Tokens.mono(11)
            color: Tokens.inkMute
        }
        Rectangle {
            width: Math.min(parent.width, 420)
            height: 32
            radius: 7
            color: Tokens.paper3
            border.width: note.activeFocus ? 1.5 : 0.5
            border.color: note.activeFocus ? Tokens.accent : Tokens.rule
            TextInput {
                id: note
                activeFocusOnTab: true
                objectName: "placeholder.note"
                anchors.fill: parent
                anchors.margins: 8
                verticalAlignment: TextInput.AlignVCenter
                font: Tokens.display(12.5)
                color: Tokens.ink
                selectByMouse: true
                clip: true
                Accessible.role: Accessible.EditableText
                Accessible.name: "Notes"
            }
        }
    }
}
