import QtQuick
import Quorvik

// The square tile of an engine's provider: its symbol on the theme's fill, or our own
// drawn mark on white.
Rectangle {
    id: tile
    required property voiceEngineMark mark
    property real size: 30

    width: size
    height: size
    radius: 0.28 * size
    color: mark.white ? "#ffffff" : Tokens.colorOf(mark.fill)
    border.width: 0.5
    border.color: Tokens.rule

    SymbolIcon {
        visible: !tile.mark.white
        anchors.centerIn: parent
        name: tile.mark.symbol
        size: 0.5 * tile.size
        weight: Font.DemiBold
        color: Tokens.ink
    }
    ParakeetMark {
        visible: tile.mark.white
        anchors.fill: parent
        anchors.margins: 0.16 * tile.size
    }
}
