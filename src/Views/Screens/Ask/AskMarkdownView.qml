import QtQuick
import Quorvik

// An answer's blocks as selectable text. The rich text of each block is built by the
// view model, every character of the answer escaped; a clicked link is only reported,
// never opened here.
Column {
    id: view
    property list<askAnswerBlock> blocks
    signal linkActivated(string url)

    spacing: 8

    component BlockText: TextEdit {
        required property string html
        textFormat: TextEdit.RichText
        text: html
        readOnly: true
        selectByMouse: true
        persistentSelection: false
        wrapMode: TextEdit.Wrap
        color: Tokens.ink
        selectionColor: Tokens.accentSoft
        selectedTextColor: Tokens.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: getText(0, length)
        HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
    }

    Repeater {
        model: view.blocks
        delegate: Item {
            id: block
            required property askAnswerBlock modelData
            readonly property bool isHeading: modelData.heading
            readonly property bool isItem: modelData.item
            width: view.width
            implicitHeight: isItem ? item.implicitHeight : text.implicitHeight + (isHeading ? 4 : 0)

            BlockText {
                id: text
                objectName: "ask.markdown.block"
                visible: !block.isItem
                y: block.isHeading ? 4 : 0
                width: block.width
                html: block.isItem ? "" : block.modelData.html
                font: block.isHeading ? Tokens.display(block.modelData.level <= 2 ? 16 : 14, Font.DemiBold) : Tokens.display(14)
                onLinkActivated: link => view.linkActivated(link)
            }
            Row {
                id: item
                visible: block.isItem
                x: 16 * block.modelData.indent
                width: block.width - x
                spacing: 8
                Text {
                    id: marker
                    text: block.modelData.marker
                    textFormat: Text.PlainText
                    font: Tokens.display(14)
                    color: Tokens.inkMute
                    Accessible.ignored: true
                }
                BlockText {
                    objectName: "ask.markdown.item"
                    width: item.width - marker.implicitWidth - item.spacing
                    html: block.isItem ? block.modelData.html : ""
                    font: Tokens.display(14)
                    onLinkActivated: link => view.linkActivated(link)
                }
            }
        }
    }
}
