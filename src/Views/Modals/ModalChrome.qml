import QtQuick
import Quorvik

// The frame every modal is drawn in: a dimmed backdrop over the whole window whose
// click calls `close`, and a card with the title, an optional subtitle, the modal's
// content, a rule and a footer bar for its buttons. The card springs in from 0.96 and
// transparent when the frame is made; leaving is its host's fade. No blur: the
// software renderer draws none. No keys of its own, but while enabled it holds the
// window (`WindowFocus`): it takes the keyboard focus from what lies under it (into
// whichever of its inputs asks for it), Tab stays inside it, nothing behind it takes
// hover or clicks, and the focus goes back when it closes.
FocusScope {
    id: chrome
    required property string title
    property string subtitle: ""
    property real cardWidth: 470
    default property alias content: contentSlot.data
    property alias footer: footerSlot.data
    // False until the entrance has started; never set back.
    property bool shown: false
    signal close()

    objectName: "modal.chrome"
    Accessible.role: Accessible.Dialog
    Accessible.name: title
    WindowFocus.holds: enabled
    Component.onCompleted: {
        shown = true
        forceActiveFocus()
    }

    // A response of 0.32 s and a damping fraction of 0.82.
    readonly property real entranceSpring: IndicatorSpring.spring(0.32, 0.82)
    readonly property real entranceDamping: IndicatorSpring.damping(0.32, 0.82)

    Rectangle {
        objectName: "modal.backdrop"
        anchors.fill: parent
        color: "#6b000000" // black at 0.42
        opacity: chrome.shown ? 1 : 0
        Behavior on opacity {
            SpringAnimation { spring: chrome.entranceSpring; damping: chrome.entranceDamping; epsilon: 0.005 }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: chrome.close()
        }
    }

    Item {
        id: frame
        objectName: "modal.card"
        anchors.centerIn: parent
        width: chrome.cardWidth
        height: rows.implicitHeight
        scale: chrome.shown ? 1 : 0.96
        opacity: chrome.shown ? 1 : 0
        Behavior on scale {
            SpringAnimation { spring: chrome.entranceSpring; damping: chrome.entranceDamping; epsilon: 0.0005 }
        }
        Behavior on opacity {
            SpringAnimation { spring: chrome.entranceSpring; damping: chrome.entranceDamping; epsilon: 0.005 }
        }

        CastShadow { target: card; shadow: Tokens.modalShadow }
        Rectangle {
            id: card
            anchors.fill: parent
            radius: 16
            color: Tokens.bgRaised
            // A click inside the card is the card's, never the backdrop's.
            MouseArea { anchors.fill: parent }

            Column {
                id: rows
                width: parent.width

                Column {
                    x: 24
                    width: parent.width - 48
                    topPadding: 20
                    bottomPadding: 14
                    spacing: 7
                    Text {
                        objectName: "modal.title"
                        width: parent.width
                        text: chrome.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Tokens.display(16.5, Font.Bold).family
                        font.pixelSize: Tokens.pixelSize(16.5)
                        font.weight: Font.Bold
                        font.letterSpacing: Tokens.displayTracking(16.5)
                        color: Tokens.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        objectName: "modal.subtitle"
                        visible: chrome.subtitle !== ""
                        width: parent.width
                        text: chrome.subtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Math.ceil(fontMetrics.lineSpacing) + 2
                        font: Tokens.display(12.5)
                        color: Tokens.inkMute
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        FontMetrics { id: fontMetrics; font: Tokens.display(12.5) }
                    }
                }
                Item {
                    width: parent.width
                    height: contentSlot.childrenRect.height + 20
                    Item {
                        id: contentSlot
                        x: 24
                        width: parent.width - 48
                        height: childrenRect.height
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 0.5
                    color: Tokens.rule
                }
                // The footer's fill takes the card's lower corners.
                Item {
                    width: parent.width
                    height: footerSlot.height + 28
                    Rectangle {
                        anchors.fill: parent
                        radius: card.radius
                        color: Tokens.paper2
                    }
                    Rectangle {
                        width: parent.width
                        height: card.radius
                        color: Tokens.paper2
                    }
                    Row {
                        id: footerSlot
                        anchors.right: parent.right
                        anchors.rightMargin: 24
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                    }
                }
            }
        }
        // The outline over everything the card holds.
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            color: "transparent"
            border.width: 0.5
            border.color: Tokens.rule2
        }
    }
}
