import QtQuick
import QtQuick.Controls
import Quorvik

// One chip of the dictionary explainer: an optional glyph and a one-line monospaced
// label in a rounded outline; the emphasised kind (adding) is drawn in the accent.
Rectangle {
    id: chip
    required property string label
    property string symbol: ""
    property bool emphasized: false
    property string help: ""
    readonly property bool hovering: area.containsMouse
    readonly property color ink: emphasized || hovering ? Tokens.accentText : Tokens.ink2
    signal clicked()

    implicitWidth: content.implicitWidth + 18
    implicitHeight: content.implicitHeight + 8
    radius: 7
    color: hovering ? Tokens.chipActive : Tokens.bgRaised
    border.width: 0.5
    border.color: emphasized ? Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.55) : Tokens.rule2
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: help
    Accessible.onPressAction: chip.clicked()
    activeFocusOnTab: true
    WindowFocus.onActivated: chip.clicked()
    FocusRing {}

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.symbol !== ""
            name: chip.symbol
            size: 9
            weight: Font.Bold
            color: chip.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: Tokens.mono(11)
            color: chip.ink
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: chip.clicked()
    }
    ToolTip.visible: help !== "" && area.containsMouse
    ToolTip.delay: 600
    ToolTip.text: help
}
