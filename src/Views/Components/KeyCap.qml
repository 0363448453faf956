import QtQuick
import Quorvik

// One key token on a cap: recessed paper, a hairline border, metrics by size.
Rectangle {
    id: cap
    required property string label
    property string size: "sm" // sm, md, lg, xl

    implicitWidth: Math.max(metrics.minWidth, glyph.implicitWidth + 2 * metrics.hPad)
    implicitHeight: Math.max(metrics.minHeight, glyph.implicitHeight + 2 * metrics.vPad)
    radius: metrics.radius
    color: Tokens.paper3
    border.width: 0.5
    border.color: Tokens.rule2

    CastShadow {
        z: -1
        target: cap
        cornerRadius: cap.radius
        shadow: Tokens.cardShadow
    }
    KeyCapModel {
        id: metrics
        size: cap.size
    }
    KeyboardGlyph {
        id: glyph
        anchors.centerIn: parent
        label: cap.label
        pointSize: metrics.fontSize
        color: Tokens.ink
    }
}
