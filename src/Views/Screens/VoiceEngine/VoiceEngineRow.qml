import QtQuick
import QtQuick.Controls
import Quorvik

// One engine's row: the dot, the mark, name, badge, subtitle and ratings, and at the
// trailing end the status the row model says. A click anywhere but on its buttons
// previews the engine; Activate and Retry activate it.
Item {
    id: row
    required property VoiceEngineRowModel engineRow
    signal preview()
    signal activate()

    objectName: "voiceEngine.row." + engineRow.engine
    implicitHeight: Math.max(labels.implicitHeight, statusArea.implicitHeight) + 22
    opacity: engineRow.opacity
    Accessible.role: Accessible.ListItem
    Accessible.name: engineRow.title
    Accessible.selected: engineRow.isPreviewed
    Accessible.onPressAction: row.preview()
    activeFocusOnTab: true
    WindowFocus.onActivated: row.preview()
    FocusRing { inset: true }

    HoverHandler { id: hover }

    // The row's own tap: a press the buttons take never ends in it.
    TapHandler {
        onTapped: row.preview()
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Tokens.colorOf(row.engineRow.backgroundFor(row.engineRow.isPreviewed, hover.hovered))
        border.width: row.engineRow.outlineWidth
        border.color: Tokens.colorOf(row.engineRow.outlineColor)
    }

    Row {
        id: leading
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: row.engineRow.isActive ? Tokens.accent : "transparent"
            border.width: 1
            border.color: row.engineRow.isActive ? Tokens.accent : Tokens.rule2
        }
        VoiceEngineProviderMark {
            anchors.verticalCenter: parent.verticalCenter
            mark: row.engineRow.mark
            size: 30
        }
        Column {
            id: labels
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Row {
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.engineRow.title
                    textFormat: Text.PlainText
                    font: Tokens.display(13, Font.DemiBold)
                    color: Tokens.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                VoiceEngineNewBadge {
                    visible: row.engineRow.isNew
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                text: row.engineRow.subtitle
                textFormat: Text.PlainText
                font: Tokens.display(11.5)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                spacing: 10
                Repeater {
                    model: [{ symbol: "bolt.fill", text: row.engineRow.speedText },
                            { symbol: "scope", text: row.engineRow.accuracyText }]
                    Row {
                        spacing: 3
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.text
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.symbol
                            size: 9
                            weight: Font.DemiBold
                            color: Tokens.inkMute
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.text
                            textFormat: Text.PlainText
                            font: Tokens.mono(10.5)
                            color: Tokens.inkMute
                        }
                    }
                }
            }
            Text {
                objectName: "voiceEngine.failureReason." + row.engineRow.engine
                visible: text !== ""
                width: Math.max(120, row.width - leading.x - 54 - statusArea.width - 40)
                text: row.engineRow.failureReason
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Tokens.display(11)
                color: Tokens.err
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Item {
        id: statusArea
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: shown.implicitWidth
        implicitHeight: shown.implicitHeight
        width: implicitWidth
        height: implicitHeight
        readonly property Item shown: activePill.visible ? activePill : reasonText.visible ? reasonText
            : downloading.visible ? downloading : retry.visible ? retry : activateButton.visible ? activateButton
            : spinner

        Rectangle {
            id: activePill
            visible: row.engineRow.status === VoiceEngineRowModel.Status.active
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: pillText.implicitWidth + 20
            implicitHeight: pillText.implicitHeight + 8
            width: implicitWidth
            height: implicitHeight
            radius: height / 2
            color: Tokens.accentSoft
            Accessible.role: Accessible.StaticText
            Accessible.name: pillText.text
            Text {
                id: pillText
                anchors.centerIn: parent
                text: "Active"
                textFormat: Text.PlainText
                font: Tokens.display(11, Font.DemiBold)
                color: Tokens.accentText
            }
        }
        Text {
            id: reasonText
            objectName: "voiceEngine.reason." + row.engineRow.engine
            visible: row.engineRow.status === VoiceEngineRowModel.Status.unavailable
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.engineRow.reason
            textFormat: Text.PlainText
            font: Tokens.mono(11)
            color: Tokens.inkMute
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Column {
            id: downloading
            visible: row.engineRow.status === VoiceEngineRowModel.Status.downloading
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Rectangle {
                anchors.right: parent.right
                width: 110
                height: 4
                radius: 2
                color: Tokens.paper3
                Accessible.role: Accessible.ProgressBar
                Accessible.name: percent.text
                Rectangle {
                    objectName: "voiceEngine.progress." + row.engineRow.engine
                    width: parent.width * Math.max(0, Math.min(1, row.engineRow.progress))
                    height: parent.height
                    radius: 2
                    color: Tokens.accent
                }
            }
            Text {
                id: percent
                objectName: "voiceEngine.percent." + row.engineRow.engine
                anchors.right: parent.right
                text: row.engineRow.downloadingText
                textFormat: Text.PlainText
                font: Tokens.mono(10.5)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Row {
            id: retry
            visible: row.engineRow.status === VoiceEngineRowModel.Status.retry
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                id: failure
                objectName: "voiceEngine.failure." + row.engineRow.engine
                anchors.verticalCenter: parent.verticalCenter
                text: row.engineRow.label
                textFormat: Text.PlainText
                font: Tokens.mono(11)
                color: Tokens.err
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.description: row.engineRow.reason
                // Hover only: a click goes on to the row below.
                MouseArea {
                    id: failureHover
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                }
                ToolTip {
                    objectName: "voiceEngine.failureHelp." + row.engineRow.engine
                    visible: failureHover.containsMouse
                    text: row.engineRow.reason
                    delay: 500
                }
            }
            AppButton {
                objectName: "voiceEngine.retry." + row.engineRow.engine
                anchors.verticalCenter: parent.verticalCenter
                title: "Retry"
                kind: AppButton.Normal
                onClicked: row.activate()
            }
        }
        AppButton {
            id: activateButton
            objectName: "voiceEngine.activate." + row.engineRow.engine
            visible: row.engineRow.status === VoiceEngineRowModel.Status.activate
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            title: "Activate"
            kind: AppButton.Primary
            onClicked: row.activate()
        }
        BusyIndicator {
            id: spinner
            objectName: "voiceEngine.spinner." + row.engineRow.engine
            visible: row.engineRow.status === VoiceEngineRowModel.Status.checking
            running: visible
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 18
            implicitHeight: 18
        }
    }
}
