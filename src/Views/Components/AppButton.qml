import QtQuick
import Quorvik

// The one text button: 11.5 pt semibold text in a padded rounded rectangle, coloured by
// kind. Every kind has the same size; the whole rectangle takes the click.
Rectangle {
    id: button
    // Normal has a border on the raised fill, Primary the accent gradient, Danger the
    // error's soft fill and Ghost nothing but its title.
    enum Kind { Normal, Primary, Danger, Ghost }

    required property string title
    property int kind: AppButton.Normal
    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 10
    radius: 7
    // Only the normal kind has a visible border; the others draw none at all, so a
    // ghost button puts no rectangle into the scene and a theme flip repaints less.
    border.width: kind === AppButton.Normal ? 0.5 : 0
    border.color: kind === AppButton.Normal ? Tokens.rule2 : "transparent"
    color: kind === AppButton.Normal ? Tokens.bgRaised : kind === AppButton.Danger ? Tokens.errSoft : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: button.clicked()
    activeFocusOnTab: true
    WindowFocus.onActivated: button.clicked()

    // The primary kind's fill: the accent gradient, corner to corner. Only that kind
    // has one: a hidden fill would still follow every theme flip.
    Loader {
        anchors.fill: parent
        active: button.kind === AppButton.Primary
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
        color: button.kind === AppButton.Primary ? "#ffffff" : button.kind === AppButton.Danger ? Tokens.err : Tokens.ink
    }

    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
    FocusRing {}
}
