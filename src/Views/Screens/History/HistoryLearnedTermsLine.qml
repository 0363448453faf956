import QtQuick
import QtQuick.Controls
import Quorvik

// The line under an edited entry's text naming the terms its edit taught the
// dictionary, with an Undo that withdraws them.
Item {
    id: line
    required property string message
    signal undo()

    objectName: "history.detail.learned"
    implicitHeight: Math.max(icon.implicitHeight, undoLabel.implicitHeight)
    Accessible.role: Accessible.Grouping
    Accessible.name: line.message

    Row {
        id: rowContent
        width: parent.width
        spacing: 6
        SymbolIcon {
            id: icon
            name: "checkmark.circle.fill"
            size: 11.5
            weight: Font.Medium
            color: Tokens.ok
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: messageText
            objectName: "history.detail.learned.message"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, line.width - icon.width - dot.width - undoLabel.width - 3 * rowContent.spacing)
            text: line.message
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font: Tokens.display(12)
            color: Tokens.ink2
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: dot
            anchors.verticalCenter: parent.verticalCenter
            text: "\u00B7"
            textFormat: Text.PlainText
            font: Tokens.display(12)
            color: Tokens.inkFaint
        }
        Text {
            id: undoLabel
            objectName: "history.detail.learnedUndo"
            anchors.verticalCenter: parent.verticalCenter
            text: "Undo"
            textFormat: Text.PlainText
            font: Tokens.display(12, Font.DemiBold)
            color: undoHover.hovered ? Tokens.accentDeep : Tokens.accentText
            Accessible.role: Accessible.Button
            Accessible.name: "Undo"
            Accessible.description: "Remove from your Dictionary"
            Accessible.onPressAction: line.undo()
            activeFocusOnTab: true
            WindowFocus.onActivated: line.undo()
            FocusRing {}
            HoverHandler { id: undoHover }
            TapHandler { onTapped: line.undo() }
            ToolTip.visible: undoHover.hovered
            ToolTip.text: "Remove from your Dictionary"
            ToolTip.delay: 500
        }
    }
}
