import QtQuick
import QtQuick.Shapes

// A rounded rectangle as a shape path (Qt 6.4 has no rectangle path element), `inset`
// in from the edges of a `boxWidth` × `boxHeight` box.
ShapePath {
    id: rounded
    property real boxWidth: 0
    property real boxHeight: 0
    property real radius: 0
    property real inset: 0

    readonly property real left: inset
    readonly property real top: inset
    readonly property real right: Math.max(left, boxWidth - inset)
    readonly property real bottom: Math.max(top, boxHeight - inset)
    readonly property real r: Math.max(0, Math.min(radius - inset, (right - left) / 2, (bottom - top) / 2))

    startX: left + r
    startY: top
    PathLine { x: rounded.right - rounded.r; y: rounded.top }
    PathArc { x: rounded.right; y: rounded.top + rounded.r; radiusX: rounded.r; radiusY: rounded.r }
    PathLine { x: rounded.right; y: rounded.bottom - rounded.r }
    PathArc { x: rounded.right - rounded.r; y: rounded.bottom; radiusX: rounded.r; radiusY: rounded.r }
    PathLine { x: rounded.left + rounded.r; y: rounded.bottom }
    PathArc { x: rounded.left; y: rounded.bottom - rounded.r; radiusX: rounded.r; radiusY: rounded.r }
    PathLine { x: rounded.left; y: rounded.top + rounded.r }
    PathArc { x: rounded.left + rounded.r; y: rounded.top; radiusX: rounded.r; radiusY: rounded.r }
}
