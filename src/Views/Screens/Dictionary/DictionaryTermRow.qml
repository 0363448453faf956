import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quorvik

// One term of the Dictionary list: the term as stored, its replacement after an arrow,
// a "Learned" badge, and the actions column (edit, delete, star) that shows while the
// pointer is over the row; a favourite's filled star shows always. The column keeps
// its 86 px whatever shows, so the texts never move. A double-click anywhere edits.
// From the keyboard the current row of the list shows its actions as under the
// pointer: Return edits, Delete deletes, the Menu key lists all three. The row only
// reports: the screen does the work.
Item {
    id: row
    required property int index
    required property string termID
    required property string term
    required property string expansion
    required property bool isFavorite
    required property bool isLearned
    required property bool isLast
    // Round the hover fill into the card's corners.
    readonly property bool isFirst: index === 0
    readonly property bool keyboardCurrent: ListView.isCurrentItem && WindowFocus.visual
    readonly property bool hovering: hover.hovered || keyboardCurrent
    signal edit()
    signal deleteRequested()
    signal toggleFavorite()

    // One device pixel: a thinner rule is dropped or doubled by the rasteriser.
    readonly property real hairline: 1 / Screen.devicePixelRatio

    objectName: "dictionary.row." + term
    implicitHeight: line.height + (isLast ? 0 : hairline)
    Accessible.role: Accessible.ListItem
    Accessible.name: expansion !== "" ? term + ", " + expansion : term

    function keyOpen() { row.edit() }
    function keyDelete() { row.deleteRequested() }
    function keyMenu() { actionMenu.popup(actions, 0, actions.height) }
    Menu {
        id: actionMenu
        objectName: "dictionary.row.menu"
        MenuItem { text: "Edit"; onTriggered: row.edit() }
        MenuItem { text: "Delete"; onTriggered: row.deleteRequested() }
        MenuItem {
            text: row.isFavorite ? "Remove from favourites" : "Add to favourites"
            onTriggered: row.toggleFavorite()
        }
    }
    FocusRing { target: line; inset: true; cornerRadius: 12; visible: row.keyboardCurrent }

    // The whole row takes the pointer, between the texts too.
    MouseArea {
        anchors.fill: line
        acceptedButtons: Qt.LeftButton
        onDoubleClicked: row.edit()
    }
    // Passive, so the pointer over an action still counts as over the row.
    HoverHandler { id: hover }

    Rectangle {
        objectName: "dictionary.row.hover"
        anchors.fill: line
        visible: row.hovering
        color: Tokens.chipHover
        radius: row.isFirst || row.isLast ? 12 : 0
        // Square again on the side that meets another row.
        Rectangle {
            visible: parent.radius > 0 && !(row.isFirst && row.isLast)
            width: parent.width
            height: parent.height / 2
            y: row.isFirst ? parent.height / 2 : 0
            color: parent.color
        }
    }

    component RowAction: Rectangle {
        id: action
        required property string symbol
        required property color tint
        required property string help
        readonly property alias hovered: actionArea.containsMouse
        signal clicked()

        width: 26
        height: 24
        radius: 7
        color: actionArea.containsMouse ? Tokens.chipActive : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: help
        Accessible.onPressAction: action.clicked()

        SymbolIcon {
            anchors.centerIn: parent
            name: action.symbol
            size: 11.5
            weight: Font.Medium
            color: action.tint
        }
        MouseArea {
            id: actionArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: action.clicked()
            // Two quick clicks are two clicks, never the row's double-click.
            onDoubleClicked: action.clicked()
        }
        ToolTip.visible: actionArea.containsMouse
        ToolTip.delay: 600
        ToolTip.text: help
    }

    Item {
        id: line
        width: row.width
        height: Math.ceil(termText.implicitHeight) + 22

        // The texts share what the badge, the 12 px gap and the actions leave over.
        readonly property real textRoom: Math.max(0, width - 36 - actions.width - 12
            - (badge.visible ? badge.width + 10 : 0) - (arrow.visible ? arrow.implicitWidth + 20 : 0))
        readonly property real termWidth: arrow.visible
            ? Math.min(termText.implicitWidth, Math.max(textRoom - replacementText.implicitWidth, textRoom / 2))
            : Math.min(termText.implicitWidth, textRoom)

        Row {
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Text {
                id: termText
                objectName: "dictionary.term"
                anchors.verticalCenter: parent.verticalCenter
                width: line.termWidth
                text: row.term
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Tokens.display(13, Font.Medium)
                color: Tokens.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SymbolIcon {
                id: arrow
                anchors.verticalCenter: parent.verticalCenter
                visible: row.expansion !== ""
                name: "arrow.right"
                size: 9
                weight: Font.DemiBold
                color: Tokens.inkFaint
            }
            Text {
                id: replacementText
                objectName: "dictionary.replacement"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.expansion !== ""
                width: Math.min(implicitWidth, Math.max(0, line.textRoom - line.termWidth))
                text: row.expansion
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Tokens.mono(12)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Rectangle {
                id: badge
                objectName: "dictionary.term.learned"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isLearned
                width: badgeText.implicitWidth + 12
                height: badgeText.implicitHeight + 3
                radius: 4
                color: Tokens.paper3
                border.width: 0.5
                border.color: Tokens.rule
                Accessible.role: Accessible.StaticText
                Accessible.name: badgeText.text
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: "Learned"
                    textFormat: Text.PlainText
                    font.family: Tokens.mono(9.5, Font.Medium).family
                    font.pixelSize: Tokens.pixelSize(9.5)
                    font.weight: Font.Medium
                    font.letterSpacing: 0.3
                    color: Tokens.inkMute
                }
                HoverHandler { id: badgeHover }
                ToolTip.visible: badgeHover.hovered
                ToolTip.delay: 600
                ToolTip.text: "Added automatically when you corrected this word."
            }
        }

        Item {
            id: actions
            objectName: "dictionary.row.actions"
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            width: 86
            height: 24
            // Trailing-aligned, and each keeps its place whether the others show or not.
            RowAction {
                objectName: "dictionary.row.edit"
                x: 4
                visible: row.hovering
                symbol: "pencil"
                tint: Tokens.inkMute
                help: "Edit"
                onClicked: row.edit()
            }
            RowAction {
                objectName: "dictionary.row.delete"
                x: 32
                visible: row.hovering
                symbol: "trash"
                tint: Tokens.err
                help: "Delete"
                onClicked: row.deleteRequested()
            }
            RowAction {
                objectName: "dictionary.row.star"
                x: 60
                visible: row.isFavorite || row.hovering
                symbol: row.isFavorite ? "star.fill" : "star"
                tint: row.isFavorite ? Tokens.accent : Tokens.inkMute
                help: row.isFavorite ? "Remove from favourites" : "Add to favourites"
                onClicked: row.toggleFavorite()
            }
        }
    }

    Rectangle {
        visible: !row.isLast
        y: line.height
        width: row.width
        height: row.hairline
        color: Tokens.rule
    }
}
