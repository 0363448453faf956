import QtQuick
import QtQuick.Controls
import Quorvik

// The Dictionary's search field: a magnifying glass, the query (every keystroke
// filters) and, while there is any text, spaces too, a clear button.
Rectangle {
    id: field
    required property DictionaryScreenModel model
    function focusInput() { input.forceActiveFocus() }

    implicitHeight: Math.max(input.implicitHeight, glass.implicitHeight) + 14
    radius: 7
    color: Tokens.paper3
    border.width: 0.5
    border.color: Tokens.rule

    SymbolIcon {
        id: glass
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        size: 11
        color: Tokens.inkFaint
    }
    TextInput {
        id: input
        activeFocusOnTab: true
        objectName: "dictionary.search"
        anchors.left: glass.right
        anchors.leftMargin: 8
        anchors.right: clear.visible ? clear.left : parent.right
        anchors.rightMargin: clear.visible ? 8 : 12
        anchors.verticalCenter: parent.verticalCenter
        text: field.model.query
        font: Tokens.mono(12)
        color: Tokens.ink
        selectionColor: Tokens.accent
        clip: true
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: "search…"
        onTextEdited: field.model.query = text
    }
    Text {
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        visible: input.text === ""
        text: "search…"
        textFormat: Text.PlainText
        font: Tokens.mono(12)
        color: Tokens.inkMute
    }
    Rectangle {
        id: clear
        objectName: "dictionary.search.clear"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        color: "transparent"
        visible: field.model.query !== ""
        Accessible.role: Accessible.Button
        Accessible.name: "Clear"
        Accessible.onPressAction: field.model.clearQuery()
        activeFocusOnTab: true
        WindowFocus.onActivated: field.model.clearQuery()
        FocusRing {}
        SymbolIcon {
            anchors.centerIn: parent
            name: "xmark.circle.fill"
            size: 11
            color: Tokens.inkFaint
        }
        MouseArea {
            id: clearArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: field.model.clearQuery()
        }
        ToolTip.visible: clearArea.containsMouse
        ToolTip.delay: 600
        ToolTip.text: "Clear"
    }
}
