import QtQuick
import Quorvik

// A header's right-aligned column of small monospaced lines, top to bottom; equal
// lines are all shown.
Column {
    id: meta
    required property list<string> lines

    spacing: 2

    Repeater {
        model: meta.lines
        delegate: Text {
            required property string modelData
            anchors.right: parent ? parent.right : undefined
            text: modelData
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignRight
            font: Tokens.mono(11)
            color: Tokens.inkMute
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData
        }
    }
}
