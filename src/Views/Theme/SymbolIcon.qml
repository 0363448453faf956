import QtQuick
import Quorvik

// A named symbol drawn from the icon font, or `fallback` as text in the display font
// when the name has no glyph.
Text {
    required property string name
    property string fallback: ""
    property real size: 14
    property int weight: Font.Normal

    readonly property bool isSymbol: Symbols.has(name)

    text: Symbols.text(name, fallback)
    textFormat: Text.PlainText
    font: isSymbol ? Symbols.font(size) : Tokens.display(size, weight)
    color: Tokens.ink
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
