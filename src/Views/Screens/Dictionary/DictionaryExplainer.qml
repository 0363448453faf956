import QtQuick
import QtQuick.Controls
import Quorvik

// The card at the top of the Dictionary screen: what the dictionary does, whether it
// learns from corrections (as the setting stands now), and chips that add a word or
// open one of the first six terms. The close button hides it; the screen decides
// what that means.
Rectangle {
    id: card
    required property DictionaryScreenModel model

    objectName: "dictionary.explainer"
    implicitHeight: column.implicitHeight + 36
    radius: 12
    color: Tokens.accentSoft
    border.width: 0.5
    border.color: Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.25)

    Column {
        id: column
        x: 18
        y: 18
        width: card.width - 36
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(texts.implicitHeight, close.height)
            Column {
                id: texts
                width: Math.min(parent.width - close.width - 12, Math.max(implicitTitle.implicitWidth, 560))
                spacing: 6
                Text {
                    id: implicitTitle
                    objectName: "dictionary.explainer.title"
                    width: Math.min(implicitWidth, parent.width)
                    text: "Teach dictation the words you actually use"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Tokens.display(15.5, Font.DemiBold).family
                    font.pixelSize: Tokens.pixelSize(15.5)
                    font.weight: Font.DemiBold
                    font.letterSpacing: Tokens.displayTracking(15.5)
                    color: Tokens.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "dictionary.explainer.body"
                    width: Math.min(parent.width, 560)
                    text: "Your dictionary rides along with every recording. Add the names, products, and jargon dictation keeps mangling, and they come back spelled your way — or add a correction to swap what it hears for what you meant."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.display(12.5)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.ceil(fontMetrics.height) + 3
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "dictionary.explainer.learning"
                    width: Math.min(parent.width, 560)
                    text: card.model.explainerLearningText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.display(12.5)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.ceil(fontMetrics.height) + 3
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                FontMetrics { id: fontMetrics; font: Tokens.display(12.5) }
            }
            Rectangle {
                id: close
                objectName: "dictionary.explainer.close"
                anchors.right: parent.right
                width: 22
                height: 22
                radius: 6
                color: closeArea.containsMouse ? Tokens.chipActive : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: "Hide this"
                Accessible.onPressAction: card.model.dismissExplainer()
                activeFocusOnTab: true
                WindowFocus.onActivated: card.model.dismissExplainer()
                FocusRing {}
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 10
                    weight: Font.DemiBold
                    color: Tokens.inkMute
                }
                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: card.model.dismissExplainer()
                }
                ToolTip.visible: closeArea.containsMouse
                ToolTip.delay: 600
                ToolTip.text: "Hide this"
            }
        }

        // Left to right, wrapping at the card's edge: DictionaryChipFlow's rule.
        Flow {
            id: chips
            objectName: "dictionary.chips"
            width: parent.width
            spacing: 6
            DictionaryChip {
                objectName: "dictionary.chip.add"
                label: "Add new word"
                symbol: "plus"
                emphasized: true
                help: "Add a word to your dictionary"
                onClicked: card.model.addNew()
            }
            Repeater {
                model: card.model.chips
                delegate: DictionaryChip {
                    required property dictionaryChip modelData
                    objectName: "dictionary.chip." + modelData.id
                    label: modelData.label
                    help: modelData.help
                    onClicked: card.model.edit(modelData.id)
                }
            }
        }
    }
}
