import QtQuick
import Quorvik

// A log level as a small capsule: monospaced capitals in the level's colour on its
// soft fill. Display only; its width follows the text.
Rectangle {
    id: pill
    required property string level

    implicitWidth: text.implicitWidth + 12
    implicitHeight: text.implicitHeight + 3
    radius: 3
    color: levelModel.background

    LevelPillModel {
        id: levelModel
        level: pill.level
        tokens: Tokens
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: levelModel.label
        textFormat: Text.PlainText
        font.family: Tokens.mono(9.5, Font.DemiBold).family
        font.pixelSize: Tokens.pixelSize(9.5)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.4
        font.capitalization: Font.AllUppercase
        color: levelModel.foreground
        Accessible.role: Accessible.StaticText
        Accessible.name: levelModel.label
    }
}
