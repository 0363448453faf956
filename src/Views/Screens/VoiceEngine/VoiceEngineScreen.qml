import QtQuick
import QtQuick.Controls
import Quorvik

// The voice-engine page: the hero card of the previewed (else the active) engine, the
// active engine's row with its warning strip, the other two engines' rows, and the
// footnote. Everything it shows and does is its model's; each time the page is shown
// the model looks at the engines' models again.
Rectangle {
    id: page
    required property MainWindowRoot root
    property bool shown: true
    readonly property VoiceEngineScreenModel model: VoiceEngineScreenModel {}

    objectName: "voiceEngine.screen"
    color: Tokens.paper

    onShownChanged: if (shown && model) model.show()
    Component.onCompleted: if (shown && model) model.show()

    // The small capitals above each group of rows.
    component SectionLabel: Text {
        topPadding: 4
        textFormat: Text.PlainText
        font.family: Tokens.mono(10.5, Font.Medium).family
        font.pixelSize: Tokens.pixelSize(10.5)
        font.weight: Font.Medium
        font.letterSpacing: 0.4
        color: Tokens.inkFaint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MainHeader {
        id: header
        crumb: "Workspace / Voice Engine"
        title: "Voice Engine"
    }

    Flickable {
        id: scroller
        objectName: "voiceEngine.scroller"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: column.height + column.y + 28
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Column {
            id: column
            x: 32
            y: 18
            width: scroller.width - 64
            spacing: 16

            Row {
                spacing: 10
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    radius: 7
                    color: Tokens.accentSoft
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "waveform"
                        size: 13
                        weight: Font.DemiBold
                        color: Tokens.accentText
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        text: "Voice Engine"
                        textFormat: Text.PlainText
                        font: Tokens.display(16.5, Font.Bold)
                        color: Tokens.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        text: "Choose the speech-to-text model dictation uses."
                        textFormat: Text.PlainText
                        font: Tokens.display(12)
                        color: Tokens.inkMute
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            VoiceEngineHeroCard {
                width: parent.width
                content: page.model.hero
                engine: page.model.heroEngine
            }

            Row {
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "info.circle"
                    size: 11
                    color: Tokens.inkMute
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Click a row to preview. Press Activate to use the model."
                    textFormat: Text.PlainText
                    font: Tokens.display(11.5)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            SectionLabel { text: "ACTIVE MODEL" }

            VoiceEngineRow {
                width: parent.width
                engineRow: page.model.activeRow
                onPreview: page.model.preview(page.model.selected)
            }

            Rectangle {
                id: warning
                objectName: "voiceEngine.warning"
                visible: page.model.hasWarning
                width: parent.width
                height: Math.max(warningText.implicitHeight, repair.visible ? repair.implicitHeight : 0) + 16
                radius: 7
                color: Tokens.warnSoft

                SymbolIcon {
                    id: warningIcon
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle.fill"
                    size: 11
                    color: Tokens.warn
                }
                Text {
                    id: warningText
                    objectName: "voiceEngine.warning.message"
                    anchors.left: warningIcon.right
                    anchors.leftMargin: 8
                    anchors.right: repair.visible ? repair.left : parent.right
                    anchors.rightMargin: repair.visible ? 8 : 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.model.warningMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.display(11.5)
                    color: Tokens.ink2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                AppButton {
                    id: repair
                    objectName: "voiceEngine.repair"
                    visible: page.model.warningActionTitle !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    title: page.model.warningActionTitle
                    kind: AppButton.Normal
                    onClicked: page.model.repairActiveEngine()
                }
            }

            SectionLabel { text: "AVAILABLE MODELS" }

            Repeater {
                model: page.model.availableRows
                VoiceEngineRow {
                    required property VoiceEngineRowModel modelData
                    width: column.width
                    engineRow: modelData
                    onPreview: page.model.preview(modelData.engine)
                    onActivate: page.model.activate(modelData.engine)
                }
            }

            Text {
                width: parent.width
                topPadding: 4
                objectName: "voiceEngine.footnote"
                text: page.model ? page.model.footnote : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.display(11)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
