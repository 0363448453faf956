import QtQuick
import Quorvik

// A binding as an inline row of glyphs without caps. Give `parts`, or `keyCode` and
// `modifiers` to take the binding's tokens. Callers tint it through `color`.
Row {
    id: hint
    property int keyCode: 0xFFFF
    property int modifiers: 0
    property list<string> parts
    property real pointSize: 11
    property int fontWeight: Font.Medium
    property color color: Tokens.ink

    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: comboModel.accessibilityLabel

    KeyComboModel {
        id: comboModel
        keyCode: hint.keyCode
        modifiers: hint.modifiers
    }
    Repeater {
        model: hint.parts.length > 0 ? hint.parts : comboModel.parts
        delegate: KeyboardGlyph {
            required property string modelData
            anchors.verticalCenter: parent.verticalCenter
            label: modelData
            pointSize: hint.pointSize
            fontWeight: hint.fontWeight
            color: hint.color
        }
    }
}
