import QtQuick
import Quorvik

// One key token: its symbol when it has one, else the token as written. Spoken by the
// symbol's name. Callers tint it through `color`.
SymbolIcon {
    id: glyph
    required property string label
    property real pointSize: 11
    property int fontWeight: Font.Medium

    name: glyphModel.symbolName
    fallback: label
    size: pointSize
    weight: fontWeight
    Accessible.role: Accessible.StaticText
    Accessible.name: glyphModel.spokenLabel

    KeyGlyphModel {
        id: glyphModel
        label: glyph.label
    }
}
