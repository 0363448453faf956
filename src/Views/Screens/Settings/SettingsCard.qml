import QtQuick
import Quorvik

// A settings page's card: its content inset by `padding`, on the card colour, a
// rounded hairline border and the card shadow, the full width of its column.
Item {
    id: card
    property real padding: 18
    default property alias content: slot.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: slot.childrenRect.height + 2 * padding

    CastShadow {
        target: face
        cornerRadius: face.radius
        shadow: Tokens.cardShadow
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 12
        color: Tokens.paper2
        border.width: 0.5
        border.color: Tokens.rule
    }
    Item {
        id: slot
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: childrenRect.height
    }
}
