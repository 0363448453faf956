import QtQuick
import Quorvik

// The how-it-works card: the headline, the paragraph, and the numbered steps in one row
// with chevrons when the row's full width fits, else stacked.
Rectangle {
    id: banner
    // An askFlowStep for each step.
    required property list<askFlowStep> steps

    readonly property real innerWidth: width - 36
    // A step's column: 166 pt, wider when a title needs it (a chord's whole name, "Press
    // Right Ctrl + Space", on one line).
    readonly property real stepWidth: {
        let widest = 0
        for (let i = 0; i < titleProbes.count; ++i) {
            const probe = titleProbes.itemAt(i)
            if (probe)
                widest = Math.max(widest, probe.implicitWidth)
        }
        return Math.max(166, Math.ceil(widest) + 29 + 1)
    }
    // The row never compresses: its steps' columns, the chevrons and the gaps.
    readonly property real rowWidth: steps.length * stepWidth + Math.max(0, steps.length - 1) * (chevronProbe.implicitWidth + 24)

    // The titles as the steps draw them, unwrapped, for their widths.
    Repeater {
        id: titleProbes
        model: banner.steps
        delegate: Text {
            required property askFlowStep modelData
            visible: false
            text: modelData.title
            textFormat: Text.PlainText
            font: Tokens.display(13, Font.DemiBold)
            Accessible.ignored: true
        }
    }
    readonly property bool rowFits: rowWidth <= innerWidth - 24

    objectName: "ask.banner"
    implicitHeight: content.implicitHeight + 36
    radius: 12
    color: Tokens.accentSoft
    border.width: 0.5
    border.color: Qt.alpha(Tokens.accent, 0.25)

    component StepView: Row {
        id: stepView
        required property askFlowStep step
        property real columnWidth: -1
        // The widest a stacked step may be.
        property real maxWidth: 0
        spacing: 9
        Accessible.role: Accessible.StaticText
        Accessible.name: step.id + ". " + step.title + ". " + step.detail
        Rectangle {
            width: 20
            height: 20
            radius: 7
            color: Tokens.bgRaised
            border.width: 0.5
            border.color: Qt.alpha(Tokens.accent, 0.55)
            Text {
                anchors.centerIn: parent
                text: stepView.step.id
                textFormat: Text.PlainText
                font: Tokens.mono(11, Font.Medium)
                color: Tokens.accentText
                Accessible.ignored: true
            }
        }
        Column {
            spacing: 3
            width: stepView.columnWidth >= 0 ? stepView.columnWidth - 29 : Math.max(titleText.implicitWidth, 0)
            // The column is as wide as the widest title; a stacked step in a narrow
            // window wraps its title rather than lose the key that finishes it.
            Text {
                id: titleText
                objectName: "ask.banner.step." + stepView.step.id + ".title"
                width: Math.min(implicitWidth, parent.width)
                text: stepView.step.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.display(13, Font.DemiBold)
                color: Tokens.ink
                Accessible.ignored: true
            }
            Text {
                width: stepView.columnWidth >= 0 ? parent.width : Math.min(implicitWidth, stepView.maxWidth - 29)
                text: stepView.step.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.display(12)
                color: Tokens.inkMute
                Accessible.ignored: true
            }
        }
    }

    SymbolIcon {
        id: chevronProbe
        visible: false
        name: "chevron.right"
        size: 9
        weight: Font.DemiBold
    }

    Column {
        id: content
        x: 18
        y: 18
        width: banner.innerWidth
        spacing: 16

        Row {
            width: parent.width
            spacing: 11
            SymbolIcon {
                y: 2
                name: "sparkles"
                size: 13
                weight: Font.Medium
                color: Tokens.accent
                Accessible.ignored: true
            }
            Column {
                width: parent.width - 24
                spacing: 6
                Text {
                    objectName: "ask.banner.headline"
                    width: parent.width
                    text: qsTr("Ask from wherever you\u2019re working")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Tokens.display(15.5, Font.DemiBold).family
                    font.pixelSize: Tokens.pixelSize(15.5)
                    font.weight: Font.DemiBold
                    font.letterSpacing: Tokens.displayTracking(15.5)
                    color: Tokens.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    width: Math.min(parent.width, 560)
                    text: qsTr("Dictation stays the default for everyday voice-to-text. Ask is a separate shortcut that returns a current answer in a card, or opens a supported search, without typing.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Tokens.pixelSize(12.5) * 1.2 + 3
                    font: Tokens.display(12.5)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Item {
            objectName: "ask.flow"
            x: 24
            width: parent.width - 24
            height: banner.rowFits ? rowFlow.implicitHeight : columnFlow.implicitHeight
            Accessible.role: Accessible.List
            Accessible.name: qsTr("How to use Ask Anything")

            Row {
                id: rowFlow
                objectName: "ask.flow.row"
                visible: banner.rowFits
                spacing: 12
                Repeater {
                    model: banner.steps
                    delegate: Row {
                        required property askFlowStep modelData
                        required property int index
                        spacing: 12
                        StepView { step: parent.modelData; columnWidth: banner.stepWidth; width: banner.stepWidth }
                        SymbolIcon {
                            visible: parent.index < banner.steps.length - 1
                            y: 6
                            name: "chevron.right"
                            size: 9
                            weight: Font.DemiBold
                            color: Tokens.inkFaint
                            Accessible.ignored: true
                        }
                    }
                }
            }
            Column {
                id: columnFlow
                objectName: "ask.flow.column"
                visible: !banner.rowFits
                spacing: 10
                Repeater {
                    model: banner.rowFits ? [] : banner.steps
                    delegate: StepView {
                        required property askFlowStep modelData
                        step: modelData
                        maxWidth: banner.innerWidth - 24
                    }
                }
            }
        }
    }
}
