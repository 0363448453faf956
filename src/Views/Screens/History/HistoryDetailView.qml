import QtQuick
import QtQuick.Controls
import Quorvik

// The detail pane of one entry: title and actions, the capture time, the final text
// (or its editor while editing, and the learned terms after an edit), the details and
// Delete. Made afresh for each entry; a change to the same entry updates it in place.
Rectangle {
    id: pane
    required property HistoryScreenModel screen
    readonly property HistoryDetailModel model: screen.makeDetail(pane)
    readonly property HistoryEditModel edit: model ? model.editModel : null

    objectName: "history.detail"
    color: Tokens.paper2

    component SectionLabel: Text {
        textFormat: Text.PlainText
        font.family: Tokens.display(11, Font.DemiBold).family
        font.pixelSize: Tokens.pixelSize(11)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.2
        font.capitalization: Font.AllUppercase
        color: Tokens.inkMute
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: body.height + 56
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            id: body
            x: 28
            y: 28
            width: scroller.availableWidth - 56
            spacing: 24
            visible: pane.model !== null

            // Header: title and actions, then the capture time.
            Column {
                width: parent.width
                spacing: 6
                Item {
                    width: parent.width
                    height: Math.max(title.implicitHeight, actions.height)
                    Text {
                        id: title
                        objectName: "history.detail.title"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Transcription Details"
                        textFormat: Text.PlainText
                        font: Tokens.display(16, Font.DemiBold)
                        color: Tokens.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Row {
                        id: actions
                        anchors.right: parent.right
                        spacing: 8
                        AppButton {
                            objectName: "history.detail.transcribe"
                            visible: pane.model && pane.model.showTranscribe
                            title: pane.model ? pane.model.transcribeTitle : ""
                            kind: AppButton.Primary
                            onClicked: pane.model.transcribe()
                        }
                        AppButton {
                            objectName: "history.detail.copy"
                            title: "Copy"
                            onClicked: pane.model.copy()
                        }
                        AppButton {
                            id: editButton
                            objectName: "history.detail.edit"
                            visible: pane.model && pane.model.showEdit
                            enabled: pane.model && pane.model.editEnabled
                            opacity: enabled ? 1 : 0.45
                            title: "Edit"
                            Accessible.description: "Correct this transcription"
                            onClicked: pane.model.beginEditing()
                            HoverHandler { id: editHover }
                            ToolTip.visible: editHover.hovered
                            ToolTip.text: "Correct this transcription"
                            ToolTip.delay: 500
                        }
                        AppButton {
                            objectName: "history.detail.report"
                            visible: pane.model && pane.model.showReport
                            title: "Report"
                            onClicked: pane.model.report()
                        }
                    }
                }
                Text {
                    objectName: "history.detail.date"
                    text: pane.model ? pane.model.capturedAt : ""
                    textFormat: Text.PlainText
                    font: Tokens.mono(11)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            // The final text.
            Column {
                width: parent.width
                spacing: 8
                SectionLabel { text: "Final Text" }
                Loader {
                    width: parent.width
                    active: pane.edit !== null && pane.edit.isEditing
                    visible: active
                    sourceComponent: HistoryFinalTextEditor {
                        width: parent ? parent.width : 0
                        model: pane.edit
                    }
                }
                Rectangle {
                    id: textCard
                    objectName: "history.detail.card"
                    visible: !(pane.edit && pane.edit.isEditing)
                    width: parent.width
                    height: cardText.implicitHeight + 40
                    radius: 12
                    color: Tokens.bgRaised
                    border.width: 0.5
                    border.color: Tokens.rule
                    CastShadow {
                        z: -1
                        target: textCard
                        cornerRadius: textCard.radius
                        shadow: Tokens.cardShadow
                    }
                    TextEdit {
                        id: cardText
                        objectName: "history.detail.text"
                        x: 20
                        y: 20
                        width: parent.width - 40
                        text: pane.model ? pane.model.cardText : ""
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        readOnly: true
                        selectByMouse: pane.model && pane.model.cardSelectable
                        selectByKeyboard: pane.model && pane.model.cardSelectable
                        activeFocusOnPress: pane.model && pane.model.cardSelectable
                        font: Tokens.display(14)
                        color: Tokens.ink
                        selectionColor: Tokens.accentSoft
                        selectedTextColor: Tokens.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.readOnly: true
                    }
                }
                HistoryLearnedTermsLine {
                    width: parent.width
                    visible: pane.edit !== null && !pane.edit.isEditing && pane.edit.hasLearned
                    message: pane.edit ? pane.edit.learnedMessage : ""
                    onUndo: pane.edit.startUndoLearned()
                }
            }

            // The details.
            Column {
                width: parent.width
                spacing: 12
                SectionLabel { text: "Details" }
                Grid {
                    id: grid
                    width: parent.width
                    columns: 3
                    rowSpacing: 16
                    columnSpacing: 8
                    Repeater {
                        model: pane.model ? pane.model.details : []
                        delegate: Column {
                            id: detailCell
                            required property labelledValue modelData
                            width: (grid.width - 2 * grid.columnSpacing) / 3
                            spacing: 4
                            objectName: "history.detail.cell." + modelData.label
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label + ": " + modelData.value
                            Accessible.description: modelData.tooltip
                            Text {
                                width: parent.width
                                text: detailCell.modelData.label
                                textFormat: Text.PlainText
                                font.family: Tokens.mono(9.5).family
                                font.pixelSize: Tokens.pixelSize(9.5)
                                font.letterSpacing: 0.4
                                font.capitalization: Font.AllUppercase
                                color: Tokens.inkFaint
                            }
                            Text {
                                width: parent.width
                                text: detailCell.modelData.value
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                font: Tokens.mono(11)
                                color: Tokens.ink2
                            }
                            HoverHandler { id: cellHover }
                            ToolTip.visible: cellHover.hovered
                            ToolTip.text: detailCell.modelData.tooltip
                            ToolTip.delay: 500
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: deleteButton.implicitHeight
                AppButton {
                    id: deleteButton
                    objectName: "history.detail.delete"
                    anchors.right: parent.right
                    title: "Delete Entry"
                    kind: AppButton.Danger
                    onClicked: pane.model.deleteEntry()
                }
            }
        }
    }
}
