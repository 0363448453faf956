import QtQuick
import Quorvik

// The keyboard focus ring of every control: a 2 px accent outline around `target`
// (its parent by default) while the target has the focus from the keyboard, never
// after a click. `inset` draws it just inside the target, for rows and cards in a
// clipping list.
Rectangle {
    property Item target: parent
    property bool inset: false
    // The target's own corner radius (most controls round by 7).
    property real cornerRadius: 7

    objectName: "focusRing"
    anchors.fill: target
    anchors.margins: inset ? 1 : -3
    radius: inset ? Math.max(0, cornerRadius - 1) : cornerRadius + 3
    z: 1000
    visible: target ? target.WindowFocus.visual : false
    color: "transparent"
    border.width: 2
    border.color: Tokens.accent
}
