import QtQuick
import Quorvik

// The two example cards, side by side when both fit at their unwrapped widths, else
// stacked with "Quick answers" first. Display only.
Item {
    id: panels
    required property list<askExample> quickAnswers
    required property list<askExample> safeActions

    readonly property bool sideBySide: quick.idealWidth + safe.idealWidth + 16 <= width

    objectName: "ask.panels"
    implicitHeight: sideBySide ? Math.max(quick.implicitHeight, safe.implicitHeight) : quick.implicitHeight + 16 + safe.implicitHeight

    component Panel: RowList {
        id: panel
        required property string title
        required property string detail
        required property string systemImage
        required property list<askExample> examples
        // The card's width with nothing wrapped.
        readonly property real idealWidth: {
            let widest = Math.max(titleText.implicitWidth, detailText.implicitWidth)
            for (let i = 0; i < probes.count; ++i)
                widest = Math.max(widest, probes.itemAt(i).implicitWidth)
            return 18 + 16 + 11 + widest + 18
        }
        Accessible.role: Accessible.Grouping
        Accessible.name: title

        Repeater {
            id: probes
            model: panel.examples
            delegate: Text {
                required property askExample modelData
                visible: false
                text: modelData.shownText
                font: Tokens.display(12.5)
            }
        }

        Item {
            width: panel.width
            // Whole pixels, so the hairlines below stay sharp.
            implicitHeight: Math.ceil(headerRow.implicitHeight) + 28
            Accessible.role: Accessible.StaticText
            Accessible.name: panel.title + ". " + panel.detail
            Row {
                id: headerRow
                x: 18
                y: 14
                width: parent.width - 36
                spacing: 11
                SymbolIcon {
                    width: 16
                    y: 1
                    name: panel.systemImage
                    size: 13
                    weight: Font.Medium
                    color: Tokens.accent
                }
                Column {
                    width: parent.width - 27
                    spacing: 3
                    Text {
                        id: titleText
                        width: parent.width
                        text: panel.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.display(13, Font.DemiBold)
                        color: Tokens.ink
                    }
                    Text {
                        id: detailText
                        width: parent.width
                        text: panel.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Tokens.pixelSize(12) * 1.2 + 2
                        font: Tokens.display(12)
                        color: Tokens.inkMute
                    }
                }
            }
        }
        Repeater {
            model: panel.examples
            delegate: Column {
                id: example
                required property askExample modelData
                width: panel.width
                Rectangle { width: parent.width; height: 0.5; color: Tokens.rule }
                Item {
                    objectName: "ask.example"
                    width: parent.width
                    implicitHeight: Math.ceil(line.implicitHeight) + 20
                    Accessible.role: Accessible.StaticText
                    Accessible.name: example.modelData.shownText
                    SymbolIcon {
                        x: 18
                        y: 10
                        width: 16
                        height: line.implicitHeight
                        name: example.modelData.systemImage
                        size: 11
                        color: Tokens.inkFaint
                    }
                    Text {
                        id: line
                        x: 18 + 16 + 11
                        y: 10
                        width: parent.width - x - 18
                        text: example.modelData.shownText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.display(12.5)
                        color: Tokens.ink2
                    }
                }
            }
        }
    }

    Panel {
        id: quick
        objectName: "ask.panels.quick"
        width: panels.sideBySide ? (panels.width - 16) / 2 : panels.width
        title: "Quick answers"
        detail: "Current information stays visible and copyable in Quorvik."
        systemImage: "text.bubble"
        examples: panels.quickAnswers
    }
    Panel {
        id: safe
        objectName: "ask.panels.safe"
        x: panels.sideBySide ? quick.width + 16 : 0
        y: panels.sideBySide ? 0 : quick.implicitHeight + 16
        width: panels.sideBySide ? (panels.width - 16) / 2 : panels.width
        title: "Safe actions"
        detail: "Only supported YouTube, Amazon, and Maps search pages open."
        systemImage: "checkmark.shield"
        examples: panels.safeActions
    }
}
