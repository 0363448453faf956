import QtQuick
import Quorvik

// A feature chip of the hero card: a symbol and a monospaced word in a capsule.
Rectangle {
    id: chip
    required property string symbol
    required property string text
    property bool emphasized: false

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: emphasized ? Tokens.accentSoft : Tokens.paper3
    border.width: 0.5
    border.color: Tokens.rule
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.symbol
            size: 9.5
            weight: Font.DemiBold
            color: chip.emphasized ? Tokens.accentText : Tokens.ink2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textFormat: Text.PlainText
            font: Tokens.mono(10.5, Font.Medium)
            color: chip.emphasized ? Tokens.accentText : Tokens.ink2
        }
    }
}
