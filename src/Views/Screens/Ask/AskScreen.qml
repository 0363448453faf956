import QtQuick
import Quorvik

// The Ask route: the overview (header with the Ask shortcut, the banner, the panels, the
// safety note and the history in one lazy list) and, while an entry is open, its detail
// over the overview, which stays loaded but hidden so its scroll offset survives.
Item {
    id: screen
    required property MainWindowRoot root
    // Whether nothing covers the window (no modal, popover or walkthrough).
    property bool shown: true
    readonly property AskScreenModel model: AskScreenModel {}
    readonly property bool detailOpen: model !== null && model.detail !== null

    objectName: "screen.ask"

    Rectangle {
        id: overview
        objectName: "ask.overview"
        anchors.fill: parent
        color: Tokens.paper
        // Hidden, not only transparent, behind an open entry: nothing of it is reported
        // as showing, and nothing of it takes the focus.
        visible: !screen.detailOpen
        Accessible.role: Accessible.Pane
        Accessible.name: "screen.ask"

        MainHeader {
            id: header
            crumb: "Workspace / Ask"
            title: "Ask Anything"
            KeyComboView {
                objectName: "ask.shortcut"
                keyCode: screen.model ? screen.model.askKeyCode : 0xFFFF
                modifiers: screen.model ? screen.model.askModifiers : 0
            }
        }

        FocusList {
            id: list
            objectName: "ask.list"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            readonly property real columnX: Math.max(32, (width - 900) / 2)
            readonly property real columnWidth: Math.min(900, width - 64)
            model: screen.model && screen.model.hasHistory ? screen.model.history : null

            header: Item {
                width: list.width
                implicitHeight: top.implicitHeight + 24
                Column {
                    id: top
                    x: list.columnX
                    y: 24
                    width: list.columnWidth
                    AskIntroBanner {
                        width: parent.width
                        steps: screen.model ? screen.model.flowSteps : []
                    }
                    Item { width: 1; height: 28 }
                    SectionTitleLabel { text: "Two ways Ask can help" }
                    AskFeaturePanels {
                        width: parent.width
                        quickAnswers: screen.model ? screen.model.quickAnswers : []
                        safeActions: screen.model ? screen.model.safeActions : []
                    }
                    Item { width: 1; height: 14 }
                    Row {
                        objectName: "ask.safety"
                        x: 4
                        width: parent.width - 8
                        spacing: 8
                        Accessible.role: Accessible.StaticText
                        Accessible.name: note.text
                        SymbolIcon {
                            name: "hand.raised"
                            size: 11
                            weight: Font.Medium
                            color: Tokens.inkFaint
                            height: Tokens.pixelSize(12) * 1.2
                        }
                        Text {
                            id: note
                            width: parent.width - 19
                            text: qsTr("Your spoken question is never pasted into the app you were using. Answers remain in the Quick answer card; supported actions open only after validation.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: Tokens.pixelSize(12) * 1.2 + 3
                            font: Tokens.display(12)
                            color: Tokens.inkMute
                        }
                    }
                    Item { width: 1; height: 28 }
                    Column {
                        objectName: "ask.history"
                        visible: screen.model !== null && screen.model.hasHistory
                        width: parent.width
                        Accessible.role: Accessible.Grouping
                        Accessible.name: "Ask history"
                        SectionTitleLabel { text: "Ask history" }
                        // The card's top edge; the rows and the footer continue it.
                        Item {
                            width: parent.width
                            height: 12
                            clip: true
                            Rectangle {
                                width: parent.width
                                height: 24
                                radius: 12
                                color: Tokens.paper
                                border.width: 0.5
                                border.color: Tokens.rule
                            }
                        }
                        Rectangle {
                            objectName: "ask.history.empty"
                            visible: list.count === 0
                            width: parent.width
                            height: visible ? empty.implicitHeight + 72 - 12 : 0
                            color: Tokens.paper
                            Accessible.role: Accessible.StaticText
                            Accessible.name: emptyTitle.text + ". " + emptyDetail.text
                            Rectangle { width: 0.5; height: parent.height; color: Tokens.rule }
                            Rectangle { x: parent.width - 0.5; width: 0.5; height: parent.height; color: Tokens.rule }
                            Column {
                                id: empty
                                anchors.horizontalCenter: parent.horizontalCenter
                                y: 24
                                spacing: 6
                                Text {
                                    id: emptyTitle
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: qsTr("Your Ask questions and answers will appear here")
                                    textFormat: Text.PlainText
                                    font: Tokens.display(13, Font.Medium)
                                    color: Tokens.inkMute
                                }
                                Text {
                                    id: emptyDetail
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: qsTr("Press the Ask shortcut and speak a question.")
                                    textFormat: Text.PlainText
                                    font: Tokens.display(12)
                                    color: Tokens.inkMute
                                }
                            }
                        }
                    }
                }
            }

            delegate: Rectangle {
                id: row
                required property string entryID
                required property string question
                required property string relativeTime
                required property string preview
                objectName: "ask.history.row"
                x: list.columnX
                width: list.columnWidth
                implicitHeight: texts.implicitHeight + 24.5
                readonly property bool keyboardCurrent: ListView.isCurrentItem && WindowFocus.visual
                color: rowArea.containsMouse || keyboardCurrent ? Tokens.chipHover : Tokens.paper
                Accessible.role: Accessible.Button
                Accessible.name: question
                Accessible.description: qsTr("Opens the full question and answer")
                Accessible.onPressAction: screen.model.openEntry(entryID)
                function keyOpen() { screen.model.openEntry(row.entryID) }
                FocusRing { inset: true; cornerRadius: 0; visible: row.keyboardCurrent }

                Rectangle { width: 0.5; height: parent.height; color: Tokens.rule }
                Rectangle { x: parent.width - 0.5; width: 0.5; height: parent.height; color: Tokens.rule }
                Rectangle { y: parent.height - 0.5; width: parent.width; height: 0.5; color: Tokens.rule }

                Column {
                    id: texts
                    x: 18
                    y: 12
                    width: row.width - 36 - 10 - chevron.width
                    spacing: 4
                    Item {
                        width: parent.width
                        height: questionText.implicitHeight
                        Text {
                            id: questionText
                            width: Math.min(implicitWidth, parent.width - 8 - age.implicitWidth)
                            text: row.question
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Tokens.display(12.5, Font.DemiBold)
                            color: Tokens.ink2
                        }
                        Text {
                            id: age
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.relativeTime
                            textFormat: Text.PlainText
                            font: Tokens.mono(10.5)
                            color: Tokens.inkFaint
                        }
                    }
                    Text {
                        width: parent.width
                        text: row.preview
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Tokens.pixelSize(12.5) * 1.2 + 2
                        font: Tokens.display(12.5)
                        color: Tokens.inkMute
                    }
                }
                SymbolIcon {
                    id: chevron
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"
                    size: 10
                    weight: Font.DemiBold
                    color: Tokens.inkFaint
                    Accessible.ignored: true
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: screen.model.openEntry(row.entryID)
                }
            }

            footer: Item {
                width: list.width
                implicitHeight: screen.model && screen.model.hasHistory ? footerCard.height + 36 : 36
                Item {
                    id: footerCard
                    visible: screen.model !== null && screen.model.hasHistory
                    x: list.columnX
                    width: list.columnWidth
                    height: visible ? footerRow.implicitHeight + 24 : 0
                    clip: true
                    // Rounded at the bottom only: the upper half of the rectangle is cut
                    // off under the rows.
                    Rectangle {
                        y: -12
                        width: parent.width
                        height: parent.height + 12
                        radius: 12
                        color: Tokens.paper2
                        border.width: 0.5
                        border.color: Tokens.rule
                    }
                    Item {
                        id: footerRow
                        x: 16
                        y: 12
                        width: parent.width - 32
                        implicitHeight: clearButton.implicitHeight
                        Text {
                            objectName: "ask.history.count"
                            anchors.verticalCenter: parent.verticalCenter
                            text: screen.model ? screen.model.history.countLabel : ""
                            textFormat: Text.PlainText
                            font: Tokens.mono(11)
                            color: Tokens.inkMute
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        AppButton {
                            id: clearButton
                            objectName: "ask.history.clear"
                            anchors.right: parent.right
                            title: "Clear All"
                            kind: AppButton.Danger
                            enabled: screen.model !== null && screen.model.history.count > 0
                            opacity: enabled ? 1 : 0.4
                            onClicked: screen.model.requestClear()
                        }
                    }
                }
            }
        }
    }

    Loader {
        objectName: "ask.detailLoader"
        anchors.fill: parent
        active: screen.detailOpen
        sourceComponent: AskHistoryDetailView {
            detail: screen.model.detail
            escapeEnabled: screen.shown && !screen.model.confirmingClear
            onBack: screen.model.back()
            onDeleteEntry: screen.model.deleteOpenEntry()
        }
    }

    ConfirmationDialog {
        objectName: "ask.clearDialog"
        anchors.fill: parent
        shown: screen.model !== null && screen.model.confirmingClear
        title: qsTr("Clear all Ask history?")
        message: qsTr("Every saved question and answer on this computer is deleted. This can't be undone.")
        actionTitle: qsTr("Clear All")
        onConfirmed: screen.model.confirmClear()
        onDismissed: screen.model.cancelClear()
    }
}
