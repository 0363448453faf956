import QtQuick
import Quorvik

// The Ask step's pane, a still picture: the chord, two cards of example requests and
// how to submit one. The chord is the default one, whatever the binding is now.
Column {
    id: pane
    property bool active: true

    objectName: "onboarding.askPreview"
    spacing: 18
    width: 360

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        OnboardingText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Ask anything"
            font: Tokens.display(22, Font.DemiBold)
            color: Tokens.ink
        }
        KeyCap { anchors.verticalCenter: parent.verticalCenter; label: "Right Ctrl"; size: "md" }
        OnboardingText {
            anchors.verticalCenter: parent.verticalCenter
            text: "+"
            font: Tokens.display(13)
            color: Tokens.inkFaint
        }
        KeyCap { anchors.verticalCenter: parent.verticalCenter; label: "Space"; size: "md" }
    }

    component ExampleCard: OnboardingCard {
        id: card
        required property string title
        required property string symbol
        required property list<string> examples
        width: parent.width
        height: content.implicitHeight + 28
        Column {
            id: content
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
            Row {
                spacing: 7
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: card.symbol
                    size: 10
                    weight: Font.DemiBold
                    color: Tokens.accent
                }
                OnboardingText {
                    text: card.title
                    font: Tokens.display(12, Font.DemiBold)
                    color: Tokens.ink
                }
            }
            Repeater {
                model: card.examples
                delegate: OnboardingText {
                    required property string modelData
                    width: content.width
                    wrapMode: Text.Wrap
                    text: modelData
                    font.family: Tokens.display(11.5, Font.Medium).family
                    font.pixelSize: Tokens.pixelSize(11.5)
                    font.weight: Font.Medium
                    font.italic: true
                    color: Tokens.inkMute
                }
            }
        }
    }

    Column {
        width: parent.width
        spacing: 10
        ExampleCard {
            title: "Quick answers"
            symbol: "sparkles"
            examples: ["What's the weather tomorrow?", "What's 100 USD in euros?"]
        }
        ExampleCard {
            title: "Quick actions"
            symbol: "bolt.fill"
            examples: ["Open YouTube and search for yoga", "Find nearby sushi on Google Maps"]
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 7
        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "mic.fill"; size: 13; color: Tokens.accent }
        OnboardingText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Speak, then tap Right Ctrl once to submit"
            font: Tokens.mono(10.5)
            color: Tokens.inkMute
        }
    }
}
