import QtQuick
import Quorvik

// A binding as a row of small key caps with a faint "+" between them.
Row {
    id: combo
    property int keyCode: 0xFFFF
    property int modifiers: 0
    readonly property alias parts: comboModel.parts

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: comboModel.accessibilityLabel

    KeyComboModel {
        id: comboModel
        keyCode: combo.keyCode
        modifiers: combo.modifiers
    }
    Repeater {
        model: comboModel.parts
        delegate: Row {
            required property string modelData
            required property int index
            spacing: 4
            KeyCap {
                anchors.verticalCenter: parent.verticalCenter
                label: parent.modelData
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: parent.index < comboModel.parts.length - 1
                text: "+"
                textFormat: Text.PlainText
                font: Tokens.display(10)
                color: Tokens.inkFaint
            }
        }
    }
}
