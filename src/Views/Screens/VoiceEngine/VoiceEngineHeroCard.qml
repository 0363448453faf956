import QtQuick
import Quorvik

// The large card describing one engine: its mark, name and "New" badge, the
// paragraph, the chips, the credit line where there is one, and the two gauges.
// `content` is the page model's `hero`; a change of engine fades the card in anew.
Item {
    id: card
    required property voiceEngineHero content
    required property string engine

    objectName: "voiceEngine.hero"
    implicitHeight: Math.max(texts.implicitHeight, gauges.implicitHeight) + 40
    Accessible.role: Accessible.Grouping
    Accessible.name: card.content.title

    // Only a change of engine fades in, not the first one shown.
    property bool shownOnce: false
    Component.onCompleted: shownOnce = true
    onEngineChanged: if (shownOnce) appear.restart()
    NumberAnimation {
        id: appear
        target: body
        property: "opacity"
        from: 0.4
        to: 1
        duration: 200
        easing.type: Easing.OutCubic
    }

    CastShadow { target: frame; shadow: Tokens.cardShadow }
    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 12
        color: Tokens.bgRaised
        border.width: 0.5
        border.color: Tokens.rule
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: 20

        Column {
            id: texts
            width: Math.min(460, body.width - gauges.width - 24)
            spacing: 10

            Row {
                spacing: 8
                VoiceEngineProviderMark {
                    anchors.verticalCenter: parent.verticalCenter
                    mark: card.content.mark
                    size: 30
                }
                Text {
                    objectName: "voiceEngine.hero.title"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.content.title
                    textFormat: Text.PlainText
                    font.family: Tokens.display(21, Font.Bold).family
                    font.pixelSize: Tokens.pixelSize(21)
                    font.weight: Font.Bold
                    font.letterSpacing: -0.42
                    color: Tokens.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                VoiceEngineNewBadge {
                    visible: card.content.isNew
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                width: parent.width
                text: card.content.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: Tokens.pixelSize(13) * 1.25 + 2
                font: Tokens.display(13)
                color: Tokens.ink2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                topPadding: 2
                spacing: 6
                Repeater {
                    model: card.content.chips
                    VoiceEngineChip {
                        required property voiceEngineChip modelData
                        symbol: modelData.symbol
                        text: modelData.text
                        emphasized: modelData.emphasized
                    }
                }
            }
            Text {
                objectName: "voiceEngine.attribution"
                visible: card.content.hasAttribution
                text: card.content.attribution
                textFormat: Text.PlainText
                font: Tokens.mono(10)
                color: Tokens.inkFaint
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Row {
            id: gauges
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 18
            VoiceEngineGauge { anchors.bottom: parent.bottom; gauge: card.content.gauges[0] }
            VoiceEngineGauge { anchors.bottom: parent.bottom; gauge: card.content.gauges[1] }
        }
    }
}
