import QtQuick
import Quorvik

// One row of the History list: application and age on the first line, at most two
// lines of the text beneath; the whole row selects the entry, and Return on the list's
// current row does too.
Item {
    id: row
    required property string appName
    required property string preview
    required property string relativeTime
    required property bool isSelected
    signal selected()

    objectName: "history.entry"
    implicitHeight: content.implicitHeight + 24
    Accessible.role: Accessible.ListItem
    Accessible.name: row.appName + ", " + row.relativeTime + ", " + row.preview
    Accessible.selectable: true
    Accessible.selected: row.isSelected
    Accessible.onPressAction: row.selected()
    readonly property bool keyboardCurrent: ListView.isCurrentItem && WindowFocus.visual
    function keyOpen() { row.selected() }
    FocusRing { inset: true; cornerRadius: 0; visible: row.keyboardCurrent }

    Rectangle {
        anchors.fill: parent
        color: row.isSelected ? Tokens.accentSoft : hover.hovered || row.keyboardCurrent ? Tokens.chipHover : "transparent"
    }
    Rectangle {
        visible: row.isSelected
        width: 2
        height: parent.height
        color: Tokens.accent
    }

    Column {
        id: content
        x: 18
        y: 12
        width: row.width - 36
        spacing: 4
        Item {
            width: parent.width
            height: Math.max(name.implicitHeight, age.implicitHeight)
            Text {
                id: name
                objectName: "history.entry.app"
                width: Math.min(implicitWidth, parent.width - age.implicitWidth - 8)
                anchors.verticalCenter: parent.verticalCenter
                text: row.appName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Tokens.display(12.5, Font.DemiBold)
                color: row.isSelected ? Tokens.ink : Tokens.ink2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: age
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: row.relativeTime
                textFormat: Text.PlainText
                font: Tokens.mono(10.5)
                color: Tokens.inkFaint
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            objectName: "history.entry.preview"
            width: parent.width
            text: row.preview
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeightMode: Text.FixedHeight
            lineHeight: Tokens.pixelSize(12.5) * 1.2 + 2
            font: Tokens.display(12.5)
            color: row.isSelected ? Tokens.ink2 : Tokens.inkMute
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 0.5
        color: Tokens.rule
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: row.selected() }
}
