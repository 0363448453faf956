import QtQuick
import Quorvik

// One banner: icon, title and optional message on a raised card, and an Undo when the
// banner offers one. Only that button takes clicks, so whatever lies under the rest of
// the card stays usable.
Rectangle {
    id: card
    required property string title
    required property string message
    required property string icon
    required property color accent
    property bool undoable: false
    signal undo()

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
            width: row.width - 31 - (card.undoable ? undoLabel.width + row.spacing : 0)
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
        Text {
            id: undoLabel
            objectName: "app.notification.undo"
            visible: card.undoable
            text: "Undo"
            textFormat: Text.PlainText
            font: Tokens.display(12.5, Font.DemiBold)
            color: undoHover.hovered ? Tokens.accentDeep : Tokens.accentText
            Accessible.role: Accessible.Button
            Accessible.name: "Undo"
            Accessible.onPressAction: card.undo()
            activeFocusOnTab: card.undoable
            WindowFocus.onActivated: card.undo()
            FocusRing {}
            HoverHandler { id: undoHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: card.undo() }
        }
    }
}
