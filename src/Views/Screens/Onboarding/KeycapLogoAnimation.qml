import QtQuick
import Quorvik

// The first step's loop: the logo tile with its pulsing dot, and three keys bursting
// out of it. The poses come from KeycapLogoFrame; a frame is drawn only while the pane
// is shown and visible.
Item {
    id: pane
    property bool active: true
    readonly property double epoch: Date.now()

    objectName: "onboarding.keycapLogo"
    implicitWidth: 360
    implicitHeight: 220
    width: 360
    height: 220

    KeycapLogoFrame { id: frame }

    FrameAnimation {
        running: pane.active && pane.visible
        onTriggered: frame.elapsed = (Date.now() - pane.epoch) / 1000
    }

    // The logo, 50 pt left of the centre.
    Item {
        id: logo
        width: 140
        height: 140
        x: (pane.width - width) / 2 - 50
        y: (pane.height - height) / 2

        Rectangle {
            id: tile
            anchors.fill: parent
            radius: 32
            color: "transparent"
            GradientFill { anchors.fill: parent; gradient: Tokens.logoGrad; radius: 32 }
            Text {
                anchors.centerIn: parent
                text: "Q"
                font.family: Tokens.display(80, Font.Black).family
                font.pixelSize: Tokens.pixelSize(80)
                font.weight: Font.Black
                font.letterSpacing: -1.6
                color: Tokens.logoTextAdaptive
            }
        }
        CastShadow { z: -1; target: tile; cornerRadius: 32; shadow: Tokens.cardHoverShadow }

        Rectangle {
            width: 22
            height: 22
            radius: 11
            x: parent.width - width + 6
            y: parent.height - height + 6
            color: Tokens.accent
            border.width: 4
            border.color: Tokens.paper2
            scale: frame.dotScale
        }
    }

    Repeater {
        model: 3
        delegate: Item {
            id: key
            required property int index
            readonly property keycapLogoPose pose: frame.keys[index]
            width: 64
            height: 52
            opacity: pose.opacity
            scale: pose.scale
            visible: opacity > 0
            x: (pane.width - width) / 2 + pose.x
            y: (pane.height - height) / 2 + pose.y

            Rectangle {
                id: cap
                anchors.fill: parent
                radius: 10
                color: Tokens.bgRaised
                border.width: 0.5
                border.color: Tokens.rule2
            }
            CastShadow { z: -1; target: cap; cornerRadius: 10; shadow: Tokens.cardShadow }
            Text {
                anchors.centerIn: parent
                text: key.pose.label
                font: Tokens.mono(12, Font.DemiBold)
                color: Tokens.ink
            }
        }
    }
}
