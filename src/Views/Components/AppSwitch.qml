import QtQuick
import Quorvik

// A small switch tinted with the accent when on. It reports a click as `toggled` with
// the value the click asks for and leaves `checked` to its owner's binding. The whole
// box takes the click, corners included.
Rectangle {
    id: control
    property bool checked: false
    // What assistive technology calls the switch (the row's label, say).
    property string accessibleName: ""
    signal toggled(bool on)

    implicitWidth: 32
    implicitHeight: 18
    radius: height / 2
    color: checked ? Tokens.accent : Tokens.paper3
    border.width: 0.5
    border.color: checked ? "transparent" : Tokens.rule2
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: accessibleName
    Accessible.onToggleAction: control.toggled(!control.checked)
    Accessible.onPressAction: control.toggled(!control.checked)
    activeFocusOnTab: true
    WindowFocus.onActivated: control.toggled(!control.checked)

    Rectangle {
        objectName: "switch.knob"
        width: parent.height - 4
        height: width
        radius: width / 2
        y: 2
        x: control.checked ? parent.width - width - 2 : 2
        color: "#ffffff"
        border.width: 0.5
        border.color: Tokens.rule2
    }

    MouseArea {
        anchors.fill: parent
        onClicked: control.toggled(!control.checked)
    }
    FocusRing { cornerRadius: control.radius }
}
