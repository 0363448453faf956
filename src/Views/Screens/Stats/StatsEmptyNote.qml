import QtQuick
import Quorvik

// Stands in for a chart, or the hero's visual, with nothing to draw: a faint waveform
// above a short centred message, in the middle of at least `minHeight`; a long message
// wraps and makes the note taller rather than being cut.
Item {
    id: note
    required property string message
    required property real minHeight
    // On the hero's dark gradient: white at set strengths instead of the faint ink.
    required property bool overDark

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(minHeight, stack.implicitHeight)

    Column {
        id: stack
        anchors.centerIn: parent
        width: Math.max(0, note.width - 24)
        spacing: 8

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "waveform"
            size: 16
            weight: Font.Light
            color: note.overDark ? Qt.rgba(1, 1, 1, 0.22) : Tokens.inkFaint
        }
        Text {
            objectName: "stats.emptyNote"
            width: parent.width
            text: note.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Tokens.mono(10.5)
            color: note.overDark ? Qt.rgba(1, 1, 1, 0.5) : Tokens.inkMute
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
