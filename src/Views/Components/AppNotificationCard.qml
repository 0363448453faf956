import QtQuick
import Quorvik

// One banner: icon, title and optional message on a raised card. It takes no clicks,
// so whatever lies under it stays usable.
Rectangle {
    id: card
    required property string title
    required property string message
    required property string icon
    required property color accent

    objectName: "app.notification"
    width: 340
    height: row.implicitHeight + 24
    radius: 12
    color: Tokens.bgRaised
    border.width: 0.5
    border.color: Tokens.rule2
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message === "" ? title : title + ". " + message

    CastShadow {
        // Black at 18 %, blurred by 9 and 3 below the card.
        z: -1
        target: card
        cornerRadius: card.radius
        color: "#2e000000"
        blurRadius: 9
        offsetY: 3
    }

    Row {
        id: row
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 11
        SymbolIcon {
            width: 20
            name: card.icon
            size: 17
            color: card.accent
        }
        Column {
            width: row.width - 31
            spacing: 3
            Text {
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                font: Tokens.display(12.5, Font.DemiBold)
                color: Tokens.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                visible: card.message !== ""
                text: card.message
                textFormat: Text.PlainText
                font: Tokens.display(11.5)
                color: Tokens.inkMute
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
    }
}
