import QtQuick
import Quorvik

// The raised card of the microphone meter and the Ask examples: raised paper, radius
// 12, a hairline outline and the resting card shadow.
Item {
    id: card
    default property alias content: holder.data

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 12
        color: Tokens.bgRaised
    }
    CastShadow {
        z: -1
        target: face
        cornerRadius: face.radius
        shadow: Tokens.cardShadow
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 0.5
        border.color: Tokens.rule
    }
}
