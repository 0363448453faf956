import QtQuick
import QtQuick.Controls
import Quorvik

// The History route: the header, the searchable list with its footer, and the detail
// pane of the shown entry. `shown` says the screen is in front, which lends it the
// window's Find command (and Save while an edit can be saved).
Rectangle {
    id: historyScreen
    required property MainWindowRoot root
    property bool shown: true
    readonly property HistoryScreenModel model: WindowServices.historyAvailable ? built : null
    readonly property HistoryScreenModel built: HistoryScreenModel {}

    objectName: "history"
    color: Tokens.paper

    Binding {
        target: historyScreen.model
        property: "active"
        value: historyScreen.shown && historyScreen.visible
    }
    Connections {
        target: historyScreen.model
        function onFocusSearchRequested() { search.forceActiveFocus() }
        // Another entry: a new pane, so nothing of the earlier one's state survives.
        function onDisplayedChanged() {
            detailLoader.active = false
            detailLoader.active = historyScreen.model.hasDisplayed
        }
    }

    MainHeader {
        id: header
        crumb: "Workspace / History"
        title: "History"
        HMeta {
            lines: historyScreen.model ? [historyScreen.model.totalLine, historyScreen.model.filteredLine] : []
        }
    }

    Item {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        // The list column.
        Rectangle {
            id: listColumn
            width: 360
            height: parent.height
            color: Tokens.paper

            Rectangle {
                id: searchBox
                x: 14
                y: 12
                width: parent.width - 28
                height: searchRow.implicitHeight + 16
                radius: 7
                color: Tokens.paper3
                border.width: 0.5
                border.color: Tokens.rule
                Row {
                    id: searchRow
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    spacing: 8
                    SymbolIcon {
                        name: "magnifyingglass"
                        size: 11
                        color: Tokens.inkFaint
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    TextInput {
                        id: search
                        activeFocusOnTab: true
                        objectName: "history.search"
                        width: parent.width - 19 - parent.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        font: Tokens.mono(12)
                        color: Tokens.ink
                        clip: true
                        selectByMouse: true
                        text: historyScreen.model ? historyScreen.model.query : ""
                        onTextEdited: historyScreen.model.query = text
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "search…"
                        Text {
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            visible: search.text === ""
                            text: "search…"
                            textFormat: Text.PlainText
                            font: Tokens.mono(12)
                            color: Tokens.inkMute
                        }
                    }
                }
            }
            Rectangle {
                id: topRule
                y: searchBox.y + searchBox.height + 12
                width: parent.width
                height: 0.5
                color: Tokens.rule
            }

            FocusList {
                id: list
                objectName: "history.list"
                anchors.top: topRule.bottom
                anchors.bottom: bottomRule.top
                width: parent.width
                clip: true
                model: historyScreen.model ? historyScreen.model.rows : null
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Accessible.role: Accessible.List
                Accessible.name: "History"
                delegate: HistoryRow {
                    required property int index
                    width: ListView.view.width
                    onSelected: historyScreen.model.selectRow(index)
                }
            }
            Column {
                objectName: "history.empty"
                visible: historyScreen.model && historyScreen.model.listEmpty
                anchors.top: topRule.bottom
                anchors.topMargin: 36
                width: parent.width
                spacing: 6
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "No history yet"
                    textFormat: Text.PlainText
                    font: Tokens.display(13, Font.Medium)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Hold the record hotkey to capture one."
                    textFormat: Text.PlainText
                    font: Tokens.display(12)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Rectangle {
                id: bottomRule
                anchors.bottom: footer.top
                width: parent.width
                height: 0.5
                color: Tokens.rule
            }
            Rectangle {
                id: footer
                anchors.bottom: parent.bottom
                width: parent.width
                height: clearButton.implicitHeight + 24
                color: Tokens.paper2
                Text {
                    objectName: "history.count"
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: historyScreen.model ? historyScreen.model.footerText : ""
                    textFormat: Text.PlainText
                    font: Tokens.mono(11)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                AppButton {
                    id: clearButton
                    objectName: "history.clear"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Clear All"
                    kind: AppButton.Danger
                    enabled: historyScreen.model && historyScreen.model.clearEnabled
                    opacity: enabled ? 1 : 0.4
                    onClicked: historyScreen.model.clearAll()
                }
            }
        }

        Rectangle {
            id: divider
            anchors.left: listColumn.right
            width: 0.5
            height: parent.height
            color: Tokens.rule
        }

        // The detail column.
        Rectangle {
            anchors.left: divider.right
            anchors.right: parent.right
            height: parent.height
            color: Tokens.paper2
            Text {
                objectName: "history.noSelection"
                anchors.centerIn: parent
                visible: !detailLoader.active
                text: "Select an entry"
                textFormat: Text.PlainText
                font: Tokens.display(13, Font.Medium)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Loader {
                id: detailLoader
                anchors.fill: parent
                active: historyScreen.model && historyScreen.model.hasDisplayed
                sourceComponent: HistoryDetailView {
                    screen: historyScreen.model
                }
            }
        }
    }
}
