import QtQuick
import QtQuick.Controls
import Quorvik

// The Logs screen: header, filter bar (level pills with their counts, the Tail switch,
// the tag chips, the search field), the table of the entries that pass the filters and,
// while one is selected, its detail pane. Every rule is LogsScreenModel's; every log
// text is shown as plain text. `shown` says the screen is in front, which lends it the
// window's Find command.
Rectangle {
    id: screen
    required property MainWindowRoot root
    property bool shown: true
    readonly property LogsScreenModel model: LogsScreenModel {}
    // The tag column holds the window's longest category; the messages start after it.
    readonly property real tagColumnWidth: tagMetrics.advanceWidth
    readonly property real messageX: 202 + tagColumnWidth + 12
    TextMetrics {
        id: tagMetrics
        font: Tokens.mono(11)
        text: "m".repeat(screen.model ? screen.model.tagColumnCharacters : 6)
    }

    objectName: "screen.logs"
    color: Tokens.paper

    Binding {
        target: screen.model
        property: "active"
        value: screen.shown && screen.visible
    }
    function accentAt(alpha) {
        return Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, alpha)
    }

    Connections {
        target: screen.model
        function onSearchFocusRequested() { search.forceActiveFocus() }
    }

    // A filter pill: the label and its count in a capsule, accent-tinted while active.
    component Pill: Rectangle {
        id: pill
        required property string label
        required property int count
        required property bool active
        signal picked()

        implicitWidth: pillRow.implicitWidth + 22
        implicitHeight: pillRow.implicitHeight + 10
        radius: height / 2
        color: active ? Tokens.accentSoft : Tokens.paper3
        border.width: 0.5
        border.color: active ? screen.accentAt(0.35) : Tokens.rule
        Accessible.role: Accessible.Button
        Accessible.name: label + " " + count
        Accessible.checkable: true
        Accessible.checked: active
        Accessible.onPressAction: pill.picked()
        activeFocusOnTab: true
        WindowFocus.onActivated: pill.picked()
        FocusRing {}

        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            Text {
                text: pill.label
                textFormat: Text.PlainText
                font: Tokens.display(11.5, Font.DemiBold)
                color: pill.active ? Tokens.accentText : Tokens.inkMute
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.count
                textFormat: Text.PlainText
                font: Tokens.mono(10)
                opacity: 0.6
                color: pill.active ? Tokens.accentText : Tokens.inkMute
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: pill.picked()
        }
    }

    // A tag chip: the category in lower case, accent-tinted while active.
    component ColumnHeader: Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        font.family: Tokens.mono(9.5, Font.DemiBold).family
        font.pixelSize: Tokens.pixelSize(9.5)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.4
        font.capitalization: Font.AllUppercase
        color: Tokens.inkFaint
        Accessible.role: Accessible.ColumnHeader
        Accessible.name: text
    }

    component TagChip: Rectangle {
        id: chip
        required property string label
        required property bool active
        signal picked()

        implicitWidth: chipText.implicitWidth + 16
        implicitHeight: chipText.implicitHeight + 6
        radius: height / 2
        color: active ? screen.accentAt(0.12) : Tokens.paper2
        border.width: 0.5
        border.color: active ? screen.accentAt(0.4) : Tokens.rule
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: active
        Accessible.onPressAction: chip.picked()
        activeFocusOnTab: true
        WindowFocus.onActivated: chip.picked()
        FocusRing {}

        Text {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            textFormat: Text.PlainText
            font.family: Tokens.mono(10.5).family
            font.pixelSize: Tokens.pixelSize(10.5)
            font.letterSpacing: 0.2
            font.capitalization: Font.AllLowercase
            color: chip.active ? Tokens.accent : Tokens.inkMute
        }
        MouseArea {
            anchors.fill: parent
            onClicked: chip.picked()
        }
    }

    MainHeader {
        id: header
        crumb: "Workspace / Logs"
        title: "Logs"
        HMeta {
            objectName: "logs.meta"
            lines: screen.model ? screen.model.metaLines : []
        }
    }

    Column {
        id: filterBar
        objectName: "logs.filterBar"
        anchors.top: header.bottom
        x: 32
        width: parent.width - 64
        topPadding: 14
        bottomPadding: 14
        spacing: 10

        Item {
            width: parent.width
            height: levelRow.implicitHeight
            Row {
                id: levelRow
                spacing: 8
                // The counts change with every new entry: the pills stay built over
                // them, so a focused pill keeps the focus.
                Repeater {
                    model: ValueListModel { values: screen.model ? screen.model.levelPills : [] }
                    delegate: Pill {
                        required property logFilterChoice modelData
                        required property int index
                        objectName: "logs.level." + index
                        label: modelData.label
                        count: modelData.count
                        active: modelData.active
                        onPicked: screen.model.pickLevel(index)
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Tail"
                    textFormat: Text.PlainText
                    font: Tokens.display(11.5, Font.DemiBold)
                    color: Tokens.ink2
                }
                AppSwitch {
                    objectName: "logs.tail"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: screen.model ? screen.model.tailing : false
                    Accessible.name: "Tail"
                    onToggled: (on) => screen.model.tailing = on
                }
            }
        }

        // The chips wrap onto further lines rather than run off the edge.
        Flow {
            id: tagRow
            objectName: "logs.tags"
            width: parent.width
            spacing: 6
            Repeater {
                model: ValueListModel { values: screen.model ? screen.model.tagChips : [] }
                delegate: TagChip {
                    required property logFilterChoice modelData
                    required property int index
                    objectName: "logs.tag." + modelData.label
                    label: modelData.label
                    active: modelData.active
                    onPicked: screen.model.pickTag(index)
                }
            }
        }

        Rectangle {
            width: parent.width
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
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    size: 11
                    color: Tokens.inkFaint
                }
                TextInput {
                    id: search
                    activeFocusOnTab: true
                    objectName: "logs.search"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 19
                    text: screen.model ? screen.model.query : ""
                    font.family: Tokens.mono(11.5).family
                    font.pixelSize: Tokens.pixelSize(11.5)
                    color: Tokens.ink
                    selectByMouse: true
                    clip: true
                    onTextEdited: screen.model.query = text
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "filter logs\u2026"
                    Text {
                        visible: search.text === ""
                        text: "filter logs\u2026"
                        textFormat: Text.PlainText
                        font: search.font
                        color: Tokens.inkFaint
                    }
                }
            }
        }
    }

    FocusList {
        id: table
        objectName: "logs.table"
        anchors.top: filterBar.bottom
        anchors.bottom: detail.visible ? detail.top : parent.bottom
        x: 32
        width: parent.width - 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: screen.model ? screen.model.rows : null
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        header: Rectangle {
            width: table.width
            height: headerRow.implicitHeight + 16
            color: Tokens.paper2
            radius: 6
            // Square bottom corners under the rounded top ones.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }
            Item {
                id: headerRow
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                implicitHeight: 14
                ColumnHeader { x: 12; text: "Timestamp" }
                ColumnHeader { x: 142; text: "Level" }
                ColumnHeader { x: 202; text: "Tag" }
                ColumnHeader { x: screen.messageX; text: "Message" }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: Tokens.rule
            }
        }

        delegate: Rectangle {
            id: row
            required property string entryID
            required property string time
            required property string level
            required property string category
            required property string message
            required property bool selected
            required property bool hovered
            required property int index

            objectName: "logs.row." + index
            width: table.width
            height: Math.max(timeCell.implicitHeight, pillCell.implicitHeight, tagCell.implicitHeight,
                             messageCell.implicitHeight) + 12
            color: selected ? Tokens.paper2 : hovered ? Tokens.chipHover : "transparent"
            Accessible.role: Accessible.ListItem
            Accessible.name: row.message
            Accessible.selectable: true
            Accessible.selected: row.selected
            Accessible.onPressAction: screen.model.clickRow(row.entryID)
            readonly property bool keyboardCurrent: ListView.isCurrentItem && WindowFocus.visual
            function keyOpen() { screen.model.clickRow(row.entryID) }
            FocusRing { inset: true; cornerRadius: 0; visible: row.keyboardCurrent }

            Rectangle {
                visible: row.selected
                width: 2
                height: parent.height
                color: Tokens.accent
            }
            Text {
                id: timeCell
                x: 12
                y: 6
                width: 118
                text: row.time
                textFormat: Text.PlainText
                font: Tokens.mono(10.5)
                color: Tokens.inkFaint
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item {
                id: pillCell
                x: 142
                y: 6
                implicitHeight: levelPill.implicitHeight
                LevelPill {
                    id: levelPill
                    level: row.level
                }
            }
            Text {
                id: tagCell
                objectName: "logs.row.tag"
                x: 202
                y: 6
                width: screen.tagColumnWidth
                text: row.category
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Tokens.mono(11)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: messageCell
                objectName: "logs.row.message"
                x: screen.messageX
                y: 6
                width: row.width - x - 12
                text: row.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Tokens.mono(11.5)
                color: Tokens.ink2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: Tokens.rule
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onEntered: screen.model.pointerEntered(row.entryID)
                onExited: screen.model.pointerLeft(row.entryID)
                onClicked: screen.model.clickRow(row.entryID)
            }
        }

        footer: Item {
            width: table.width
            height: screen.model && screen.model.showsEmptyHint ? hint.implicitHeight + 68
                    : (screen.model && screen.model.hasSelection ? 0 : 24)
            Column {
                id: hint
                objectName: "logs.empty"
                visible: screen.model ? screen.model.showsEmptyHint : false
                y: 34
                x: 24
                width: parent.width - 48
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: screen.model && screen.model.emptyIsFailure ? "exclamationmark.triangle" : "text.alignleft"
                    size: 17
                    color: screen.model && screen.model.emptyIsFailure ? Tokens.warn : Tokens.inkFaint
                }
                Text {
                    objectName: "logs.empty.title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.model ? screen.model.emptyTitle : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.display(12)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TextEdit {
                    objectName: "logs.empty.detail"
                    visible: text !== ""
                    width: parent.width
                    horizontalAlignment: TextEdit.AlignHCenter
                    text: screen.model ? screen.model.emptyDetail : ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font: Tokens.mono(10.5)
                    color: Tokens.inkFaint
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    LogDetailPane {
        id: detail
        objectName: "logs.detail"
        anchors.bottom: parent.bottom
        width: parent.width
        visible: screen.model ? screen.model.hasSelection : false
        model: screen.model
    }
}
