import QtQuick
import QtQuick.Controls
import Quorvik

// The grid's last tile: a dashed accent outline on a soft fill, fuller while hovered;
// a click anywhere is `tapped`.
Rectangle {
    id: tile
    signal tapped()

    implicitHeight: Math.max(136, texts.implicitHeight + 32 + plus.height + 10)
    radius: 12
    color: Qt.rgba(Tokens.accentSoft.r, Tokens.accentSoft.g, Tokens.accentSoft.b,
                   Tokens.accentSoft.a * (area.containsMouse ? 1 : 0.55))
    Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
    Accessible.role: Accessible.Button
    Accessible.name: "Create your own"
    Accessible.description: "Create a new custom transform"
    Accessible.onPressAction: tile.tapped()
    activeFocusOnTab: true
    WindowFocus.onActivated: tile.tapped()

    DashedOutline {
        anchors.fill: parent
        radius: tile.radius
        lineWidth: 1.5
        dash: 5
        gap: 4
        color: Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.6)
    }
    SymbolIcon {
        id: plus
        x: 16
        y: 16
        name: "plus"
        size: 12
        weight: Font.DemiBold
        color: Tokens.accent
    }
    Column {
        id: texts
        x: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: parent.width - 32
        spacing: 10
        Text {
            text: "Create your own"
            textFormat: Text.PlainText
            font.family: Tokens.display(16.5, Font.Bold).family
            font.pixelSize: Tokens.pixelSize(16.5)
            font.weight: Font.Bold
            font.letterSpacing: -0.33
            color: Tokens.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            width: parent.width
            text: "Define a name, prompt, and hotkey for a custom rewrite."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            font: Tokens.display(12)
            color: Tokens.inkMute
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: tile.tapped()
    }
    FocusRing {}
    ToolTip.visible: area.containsMouse
    ToolTip.delay: 600
    ToolTip.text: "Create a new custom transform"
}
