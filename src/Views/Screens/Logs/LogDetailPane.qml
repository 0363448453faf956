import QtQuick
import QtQuick.Controls
import Quorvik

// The selected entry in full at the bottom of the Logs screen: time to the
// millisecond, level, tag, the whole message (read-only plain text, selectable,
// scrolling inside the pane), its subsystem, process, thread and sender, Copy message
// and the close button. At most 240 high.
Rectangle {
    id: pane
    required property LogsScreenModel model

    height: Math.min(240, 0.5 + titleRow.height + body.implicitHeight)
    color: Tokens.paper2

    Rectangle {
        width: parent.width
        height: 0.5
        color: Tokens.rule
    }

    Item {
        id: titleRow
        y: 0.5
        width: parent.width
        height: Math.max(titleTime.implicitHeight, closeButton.height) + 24
        Row {
            x: 32
            y: 14
            spacing: 10
            Text {
                id: titleTime
                objectName: "logs.detail.time"
                text: pane.model ? pane.model.detailTime : ""
                textFormat: Text.PlainText
                font: Tokens.mono(11)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            LevelPill {
                anchors.verticalCenter: titleTime.verticalCenter
                level: pane.model ? pane.model.detailLevel : ""
            }
            Text {
                objectName: "logs.detail.category"
                text: pane.model ? pane.model.detailCategory : ""
                textFormat: Text.PlainText
                font: Tokens.mono(11)
                color: Tokens.inkFaint
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        IconButton {
            id: closeButton
            objectName: "logs.detail.close"
            anchors.right: parent.right
            anchors.rightMargin: 26
            y: 8
            width: 22
            height: 22
            symbol: "xmark"
            symbolSize: 10
            symbolColor: Tokens.inkFaint
            tooltip: "Close detail"
            onClicked: pane.model.closeDetail()
        }
    }

    Flickable {
        id: scroller
        anchors.top: titleRow.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: body
            x: 32
            width: scroller.width - 64
            bottomPadding: 16
            spacing: 14

            Rectangle {
                width: parent.width
                height: message.implicitHeight + 28
                radius: 12
                color: Tokens.paper
                border.width: 0.5
                border.color: Tokens.rule
                TextEdit {
                    id: message
                    objectName: "logs.detail.message"
                    x: 14
                    y: 14
                    width: parent.width - 28
                    text: pane.model ? pane.model.detailMessage : ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font: Tokens.mono(12)
                    color: Tokens.ink
                    selectionColor: Tokens.accentSoft
                    selectedTextColor: Tokens.ink
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Message"
                    Accessible.description: text
                    Accessible.readOnly: true
                }
            }

            Row {
                id: metaGrid
                width: parent.width
                spacing: 10
                Repeater {
                    model: pane.model ? pane.model.detailMeta : []
                    delegate: Column {
                        required property labelledValue modelData
                        width: (metaGrid.width - 30) / 4
                        spacing: 4
                        Text {
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.family: Tokens.mono(9.5).family
                            font.pixelSize: Tokens.pixelSize(9.5)
                            font.letterSpacing: 0.4
                            font.capitalization: Font.AllUppercase
                            color: Tokens.inkFaint
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Text {
                            objectName: "logs.detail.meta." + modelData.label
                            width: parent.width
                            text: modelData.value
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font: Tokens.mono(11)
                            color: Tokens.ink2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }

            AppButton {
                objectName: "logs.detail.copy"
                title: "Copy message"
                kind: AppButton.Normal
                onClicked: pane.model.copyMessage()
            }
        }
    }
}
