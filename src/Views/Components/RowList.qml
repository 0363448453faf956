import QtQuick
import Quorvik

// A card of settings rows: the rows stacked without gaps on the card colour, inside a
// rounded hairline border. Rows draw their own dividers (see RowItem.isLast).
Item {
    id: card
    default property alias content: rows.data

    implicitWidth: 480
    implicitHeight: rows.implicitHeight

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 12
        color: Tokens.paper2
    }
    CastShadow {
        z: -1
        target: face
        cornerRadius: face.radius
        shadow: Tokens.cardShadow
    }
    Column {
        id: rows
        width: card.width
    }
    // The border lies over the rows, so a last row's divider meets it.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 0.5
        border.color: Tokens.rule
    }
}
