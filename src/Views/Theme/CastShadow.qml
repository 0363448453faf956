import QtQuick
import Quorvik

// `target`'s drop shadow (a theme shadow such as Tokens.cardShadow), pre-blurred:
// declare it before the target among the same parent's children, or inside the
// target with z -1, so the target covers its middle. The colour, blur and offset can
// be set apart.
ShadowDrawing {
    id: cast
    required property Item target
    property appShadow shadow
    property real offsetX: shadow.x
    property real offsetY: shadow.y

    color: shadow.color
    blurRadius: shadow.radius
    readonly property bool inside: parent === target

    x: (inside ? 0 : target.x) + offsetX - margin
    y: (inside ? 0 : target.y) + offsetY - margin
    width: target.width + 2 * margin
    height: target.height + 2 * margin
    visible: target.visible && target.width > 0 && target.height > 0
}
