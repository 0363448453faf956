import QtQuick
import QtQuick.Shapes
import Quorvik

// The large panel at the top of the Stats screen, on the dark hero gradient with an
// accent glow near its top-right corner: the title and the sub line, then the average
// per day above the trend, the lifetime words with their bar, or a message instead.
Item {
    id: hero
    required property string title
    required property string subLine
    required property statsHeroContent content

    objectName: "stats.hero"
    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight + 48

    component BigNumber: Item {
        id: big
        property string value
        property string caption
        property string name
        implicitHeight: figure.height
        Text {
            id: figure
            objectName: big.name
            width: Math.min(implicitWidth, Math.max(0, big.width - captionText.implicitWidth - 6))
            text: big.value
            textFormat: Text.PlainText
            font.family: Tokens.display(58, Font.Bold).family
            font.pixelSize: Tokens.pixelSize(58)
            font.weight: Font.Bold
            font.letterSpacing: Tokens.displayTracking(58)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(Tokens.pixelSize(58) * 0.4)
            maximumLineCount: 1
            color: "white"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: captionText
            x: figure.x + figure.contentWidth + 6
            anchors.baseline: figure.baseline
            text: big.caption
            textFormat: Text.PlainText
            font.family: Tokens.display(16, Font.Medium).family
            font.pixelSize: Tokens.pixelSize(16)
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.5)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    CastShadow {
        target: face
        cornerRadius: 16
        shadow: Tokens.cardShadow
    }
    GradientFill {
        id: face
        anchors.fill: parent
        radius: 16
        gradient: Tokens.heroGrad
    }
    Shape {
        anchors.fill: parent
        RoundedRectPath {
            boxWidth: hero.width
            boxHeight: hero.height
            radius: 16
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: hero.width * 0.9
                centerY: 0
                centerRadius: 300
                focalX: centerX
                focalY: centerY
                GradientStop { position: 0; color: Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.28) }
                GradientStop { position: 1; color: Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0) }
            }
        }
    }

    Column {
        id: column
        x: 24
        y: 24
        width: hero.width - 48
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, subLineText.implicitHeight)
            Text {
                id: titleText
                objectName: "stats.hero.title"
                anchors.baseline: subLineText.baseline
                text: hero.title
                textFormat: Text.PlainText
                font.family: Tokens.display(11, Font.DemiBold).family
                font.pixelSize: Tokens.pixelSize(11)
                font.weight: Font.DemiBold
                font.letterSpacing: 0.4
                font.capitalization: Font.AllUppercase
                color: Qt.rgba(1, 1, 1, 0.5)
                Accessible.role: Accessible.StaticText
                Accessible.name: hero.title
            }
            Text {
                id: subLineText
                objectName: "stats.hero.subLine"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                text: hero.subLine
                textFormat: Text.PlainText
                font: Tokens.mono(11)
                color: Qt.rgba(1, 1, 1, 0.4)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        BigNumber {
            visible: hero.content.isTrend
            width: parent.width
            name: visible ? "stats.hero.figure" : ""
            value: hero.content.averageText
            caption: "avg / day"
        }

        Item {
            width: parent.width
            height: 2 + visual.height
            Loader {
                id: visual
                y: 2
                width: parent.width
                sourceComponent: hero.content.isLifetime ? lifetimeBar : hero.content.isTrend ? trend : emptyNote
            }
        }
    }

    Component {
        id: lifetimeBar
        Column {
            spacing: 16
            Item {
                id: track
                width: parent.width
                height: 20
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.1)
                }
                GradientFill {
                    objectName: "stats.hero.fill"
                    width: hero.content.fillWidth(track.width)
                    height: parent.height
                    radius: 10
                    gradient: Tokens.accentGrad
                }
            }
            Item {
                width: parent.width
                height: words.height
                BigNumber {
                    id: words
                    width: parent.width - captures.implicitWidth - 8
                    name: "stats.hero.figure"
                    value: hero.content.wordsText
                    caption: "words"
                }
                Text {
                    id: captures
                    objectName: "stats.hero.captures"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 10
                    text: hero.content.capturesText
                    textFormat: Text.PlainText
                    font: Tokens.mono(11)
                    color: Qt.rgba(1, 1, 1, 0.4)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
    Component {
        id: trend
        Sparkline {
            objectName: "stats.hero.trend"
            height: 150
            values: hero.content.values
            lineColor: Tokens.accent
            fillOpacity: 0.12
            showLastDot: true
            gridColor: Qt.rgba(1, 1, 1, 0.08)
        }
    }
    Component {
        id: emptyNote
        StatsEmptyNote {
            message: hero.content.message
            minHeight: 150
            overDark: true
        }
    }
}
