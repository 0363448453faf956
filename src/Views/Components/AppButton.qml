import QtQuick
import Quorvik

// The one text button: 11.5 pt semibold text in a padded rounded rectangle, coloured by
// kind. Every kind has the same size; the whole rectangle takes the click.
Rectangle {
    id: button
    required property string title
    property string kind: "normal" // normal, primary, danger, ghost
    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 10
    radius: 7
    // Only the normal kind has a visible border; the others draw none at all, so a
    // ghost button puts no rectangle into the scene and a theme flip repaints less.
    border.width: kind === "normal" ? 0.5 : 0
    border.color: kind === "normal" ? Tokens.rule2 : "transparent"
    color: kind === "normal" ? Tokens.bgRaised : kind === "danger" ? Tokens.errSoft : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: button.clicked()
    activeFocusOnTab: true
    WindowFocus.onActivated: button.clicked()

    // The primary kind's fill: the accent gradient, corner to corner. Only that kind
    // has one: a hidden fill would still follow every theme flip.
    Loader {
        anchors.fill: parent
        active: button.kind === "primary"
        sourceComponent: GradientFill {
            gradient: Tokens.accentGrad
            radius: button.radius
        }
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: button.title
        textFormat: Text.PlainText
        font: Tokens.display(11.5, Font.DemiBold)
        color: button.kind === "primary" ? "#ffffff" : button.kind === "danger" ? Tokens.err : Tokens.ink
    }

    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
    FocusRing {}
}
