import QtQuick
import QtQuick.Controls
import Quorvik

// One transform as a card: its hotkey (or the hint to set one), its kind, and for a
// custom transform the ellipsis menu; then glyph, name and description. A click
// anywhere but the ellipsis is `primary`; the ellipsis takes its own press and only
// opens the menu. From the keyboard (the grid's current card) Space and Return are
// `primary`, the Menu key (Shift+F10) opens the ellipsis menu. Holds no services; its
// only state is the hover.
Item {
    id: card
    required property transformCardContent card
    signal primary()
    signal edit()
    signal remove()

    property bool hovering: area.containsMouse || menuArea.containsMouse

    implicitHeight: Math.max(136, body.implicitHeight + 32)
    Accessible.role: Accessible.Button
    Accessible.name: card.card.name
    Accessible.description: card.card.tooltip
    Accessible.onPressAction: card.primary()
    activeFocusOnTab: true
    WindowFocus.onActivated: card.primary()
    WindowFocus.onMenuRequested: if (!card.card.builtIn) menu.popup(ellipsis, 0, ellipsis.height)

    CastShadow {
        target: face
        shadow: card.hovering ? Tokens.cardHoverShadow : Tokens.cardShadow
    }
    Rectangle {
        id: face
        width: parent.width
        height: parent.height
        y: card.hovering ? -1 : 0
        Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        radius: 12
        color: Tokens.bgRaised
        border.width: 0.5
        border.color: Tokens.rule

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: card.primary()
        }
        ToolTip.visible: area.containsMouse
        ToolTip.delay: 600
        ToolTip.text: card.card.tooltip
        FocusRing { visible: card.WindowFocus.visual }

        Column {
            id: body
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            Item {
                width: parent.width
                height: Math.max(badge.height, cluster.height)
                Item {
                    id: badge
                    width: card.card.hasHotkey ? keys.implicitWidth : hint.implicitWidth
                    height: card.card.hasHotkey ? keys.implicitHeight : hint.implicitHeight
                    KeyComboView {
                        id: keys
                        objectName: "transform.card.keys"
                        visible: card.card.hasHotkey
                        keyCode: card.card.keyCode
                        modifiers: card.card.modifiers
                    }
                    Text {
                        id: hint
                        visible: !card.card.hasHotkey
                        text: "Click to set hotkey"
                        textFormat: Text.PlainText
                        font.family: Tokens.display(11).family
                        font.pixelSize: Tokens.pixelSize(11)
                        font.italic: true
                        color: Tokens.inkMute
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Row {
                    id: cluster
                    anchors.right: parent.right
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: kind.implicitWidth + 10
                        height: kind.implicitHeight + 2
                        radius: 3
                        color: "transparent"
                        border.width: 0.5
                        border.color: card.card.builtIn ? Tokens.rule2
                                      : Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.55)
                        Text {
                            id: kind
                            anchors.centerIn: parent
                            text: card.card.kind
                            textFormat: Text.PlainText
                            font.family: Tokens.mono(9, Font.DemiBold).family
                            font.pixelSize: Tokens.pixelSize(9)
                            font.weight: Font.DemiBold
                            font.letterSpacing: 0.3
                            color: card.card.builtIn ? Tokens.inkFaint : Tokens.accent
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Rectangle {
                        id: ellipsis
                        objectName: "transform.card.menu"
                        visible: !card.card.builtIn
                        anchors.verticalCenter: parent.verticalCenter
                        width: dots.implicitWidth + 12
                        height: dots.implicitHeight + 4
                        radius: 4
                        color: menuArea.containsMouse ? Tokens.chipHover : "transparent"
                        Accessible.role: Accessible.ButtonMenu
                        Accessible.name: "More"
                        Accessible.onPressAction: menu.popup(ellipsis, 0, ellipsis.height)
                        SymbolIcon {
                            id: dots
                            anchors.centerIn: parent
                            name: "ellipsis"
                            size: 12
                            weight: Font.DemiBold
                            color: Tokens.inkMute
                        }
                        // Takes the press, so the card's own action never runs.
                        MouseArea {
                            id: menuArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: menu.popup(ellipsis, 0, ellipsis.height)
                        }
                        Menu {
                            id: menu
                            objectName: "transform.card.menu.popup"
                            MenuItem {
                                objectName: "transform.card.menu.edit"
                                text: "Edit prompt"
                                onTriggered: card.edit()
                            }
                            MenuItem {
                                objectName: "transform.card.menu.delete"
                                text: "Delete"
                                onTriggered: card.remove()
                            }
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 4
                Row {
                    width: parent.width
                    spacing: 8
                    SymbolIcon {
                        id: glyph
                        anchors.verticalCenter: name.verticalCenter
                        name: card.card.glyph
                        size: 13
                        color: Tokens.accent
                    }
                    Text {
                        id: name
                        objectName: "transform.card.name"
                        width: parent.width - glyph.width - 8
                        text: card.card.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Tokens.display(16.5, Font.Bold).family
                        font.pixelSize: Tokens.pixelSize(16.5)
                        font.weight: Font.Bold
                        font.letterSpacing: -0.33
                        color: Tokens.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Text {
                    objectName: "transform.card.description"
                    width: parent.width
                    text: card.card.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font: Tokens.display(12)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
