import QtQuick
import Quorvik

// A modal form's input label: the eyebrow face, upper case, tracking 0.4.
Text {
    required property string label
    text: label.toUpperCase()
    textFormat: Text.PlainText
    font.family: Tokens.eyebrowFont.family
    font.pixelSize: Tokens.pixelSize(10.5)
    font.weight: Font.Medium
    font.letterSpacing: 0.4
    color: Tokens.inkFaint
    Accessible.role: Accessible.StaticText
    Accessible.name: label
}
