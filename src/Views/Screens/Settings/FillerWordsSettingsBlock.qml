import QtQuick
import QtQuick.Controls
import Quorvik

// The filler-words card: the switch, and while it is on the words as removable chips
// laid out by the model's line breaker, the add field, Add and Reset.
Item {
    id: block
    property FillerWordsSettingsSection model
    property bool shown: true

    objectName: "settings.fillerWords"
    implicitHeight: card.implicitHeight
    height: implicitHeight
    onShownChanged: if (shown && model) model.reload()

    SettingsCard {
        id: card
        padding: 0
        Column {
            width: parent.width
            Item {
                width: parent.width
                height: header.implicitHeight + 28
                Column {
                    id: header
                    x: 18
                    y: 14
                    width: parent.width - 36 - enabledSwitch.width - 12
                    spacing: 2
                    Text {
                        text: "Remove Filler Words"
                        textFormat: Text.PlainText
                        font: Tokens.display(13, Font.DemiBold)
                        color: Tokens.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        text: "Automatically remove filler sounds like \"um\", \"uh\", \"er\" from transcriptions"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.display(12)
                        color: Tokens.inkMute
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                AppSwitch {
                    id: enabledSwitch
                    objectName: "settings.fillerWords.switch"
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    y: 14
                    checked: block.model ? block.model.enabled : false
                    onToggled: (on) => block.model.enabled = on
                    accessibleName: "Remove Filler Words"
                }
            }
            Rectangle {
                visible: block.model && block.model.enabled
                width: parent.width
                height: 0.5
                color: Tokens.rule
            }
            Column {
                visible: block.model && block.model.enabled
                x: 18
                width: parent.width - 36
                topPadding: 14
                bottomPadding: 14
                spacing: 12
                Text {
                    text: "Filler words to remove:"
                    textFormat: Text.PlainText
                    font: Tokens.display(12, Font.Medium)
                    color: Tokens.ink2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    id: chips
                    objectName: "settings.fillerWords.chips"
                    width: parent.width
                    height: flow.contentHeight
                    clip: true
                    FontMetrics { id: chipFont; font: Tokens.display(12) }
                    readonly property real chipHeight: Math.ceil(chipFont.height) + 8
                    function chipWidth(word) { return Math.ceil(chipFont.advanceWidth(word)) + 8 + 4 + 10 + 8 }
                    FillerWordFlowLayout {
                        id: flow
                        availableWidth: chips.width
                        spacing: 6
                        lineSpacing: 6
                        sizes: (block.model ? block.model.words : []).map(w => Qt.size(chips.chipWidth(w), chips.chipHeight))
                    }
                    Repeater {
                        model: block.model ? block.model.words : []
                        delegate: Rectangle {
                            id: chip
                            required property string modelData
                            required property int index
                            readonly property point at: index < flow.positions.length ? flow.positions[index] : Qt.point(0, 0)
                            objectName: "settings.fillerWords.chip." + modelData
                            x: at.x
                            y: at.y
                            width: chips.chipWidth(modelData)
                            height: chips.chipHeight
                            radius: 6
                            color: Tokens.paper3
                            border.width: 0.5
                            border.color: Tokens.rule
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData
                            Text {
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData
                                textFormat: Text.PlainText
                                font: Tokens.display(12)
                                color: Tokens.ink
                            }
                            IconButton {
                                objectName: "settings.fillerWords.remove." + chip.modelData
                                anchors.right: parent.right
                                anchors.rightMargin: 6
                                anchors.verticalCenter: parent.verticalCenter
                                width: 12
                                height: 12
                                symbol: "xmark"
                                symbolSize: 9
                                symbolColor: Tokens.inkMute
                                tooltip: "Remove \"" + chip.modelData + "\""
                                onClicked: block.model.removeWord(chip.modelData)
                            }
                        }
                    }
                }
                Row {
                    width: parent.width
                    spacing: 8
                    Rectangle {
                        width: parent.width - addButton.width - resetButton.width - 24
                        height: field.implicitHeight + 12
                        radius: 6
                        color: Tokens.paper3
                        border.width: 0.5
                        border.color: Tokens.rule
                        TextInput {
                            id: field
                            activeFocusOnTab: true
                            objectName: "settings.fillerWords.field"
                            x: 10
                            width: parent.width - 20
                            anchors.verticalCenter: parent.verticalCenter
                            text: block.model ? block.model.newWord : ""
                            font: Tokens.display(12)
                            color: Tokens.ink
                            clip: true
                            onTextEdited: block.model.newWord = text
                            onAccepted: block.model.addWord()
                            Accessible.role: Accessible.EditableText
                            Accessible.name: "Add word"
                            Text {
                                visible: field.text === ""
                                text: "Add word"
                                textFormat: Text.PlainText
                                font: field.font
                                color: Tokens.inkFaint
                            }
                        }
                    }
                    AppButton {
                        id: addButton
                        objectName: "settings.fillerWords.add"
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Add"
                        enabled: block.model && !block.model.addDisabled
                        opacity: enabled ? 1 : 0.45
                        onClicked: block.model.addWord()
                    }
                    Item { width: 8; height: 1 }
                    AppButton {
                        id: resetButton
                        objectName: "settings.fillerWords.reset"
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Reset"
                        kind: AppButton.Ghost
                        onClicked: block.model.resetWords()
                    }
                }
            }
        }
    }
}
