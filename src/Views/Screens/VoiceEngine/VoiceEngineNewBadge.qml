import QtQuick
import Quorvik

// The small "New" capsule beside a new engine's name.
Rectangle {
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Tokens.accentSoft
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Text {
        id: label
        anchors.centerIn: parent
        text: "New"
        textFormat: Text.PlainText
        font: Tokens.display(10, Font.DemiBold)
        color: Tokens.accentText
    }
}
