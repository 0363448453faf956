import QtQuick
import Quorvik

// One capture of the feed: its time, its text in full, and its actions (Transcribe or
// Retry and play for a saved recording, copy always), with a hairline below unless it
// is the last of its day.
Column {
    id: row
    required property homeFeedRow modelData
    required property HomeActivityFeedModel feed

    readonly property string entryID: modelData.id
    readonly property bool active: feed && feed.activeID === entryID
    readonly property bool playing: active && feed.isPlaying
    readonly property bool copied: feed && feed.copiedID === entryID
    readonly property bool transcribing: feed && feed.transcribingID === entryID

    objectName: "home.activity.row." + entryID

    Item {
        width: parent.width
        height: Math.max(timeText.implicitHeight + 2, entryText.implicitHeight, actions.implicitHeight + 1) + 28

        Text {
            id: timeText
            x: 18
            y: 16
            width: 64
            text: row.modelData.time
            textFormat: Text.PlainText
            font: Tokens.mono(11)
            color: Tokens.inkFaint
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: entryText
            objectName: "home.activity.text." + row.entryID
            x: 18 + 64 + 16
            y: 14
            width: parent.width - x - 16 - actions.width - 18
            text: row.modelData.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Tokens.pixelSize(13) + 3 + 4
            font: Tokens.display(13)
            color: Tokens.ink2
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 18
            y: 15
            spacing: 2

            Item {
                id: transcribeButton
                objectName: "home.activity.transcribe." + row.entryID
                visible: row.modelData.canTranscribe
                enabled: !row.transcribing
                width: transcribeLabel.implicitWidth + 12
                height: 28
                Accessible.role: Accessible.Button
                Accessible.name: row.transcribing ? "Transcribing" : "Transcribe"
                Accessible.onPressAction: row.feed.transcribe(row.entryID)
                activeFocusOnTab: true
                WindowFocus.onActivated: row.feed.transcribe(row.entryID)
                FocusRing {}
                Text {
                    id: transcribeLabel
                    anchors.centerIn: parent
                    text: row.transcribing ? "Transcribing…" : row.modelData.blank ? "Transcribe" : "Retry"
                    textFormat: Text.PlainText
                    font: Tokens.display(11.5, Font.Medium)
                    color: Tokens.accent
                    opacity: transcribeButton.enabled ? 1 : 0.5
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: row.feed.transcribe(row.entryID)
                }
            }
            IconButton {
                objectName: "home.activity.play." + row.entryID
                visible: row.modelData.hasAudio
                symbol: row.playing ? "pause" : "play"
                symbolSize: 12
                symbolColor: row.active ? Tokens.accent : Tokens.inkMute
                tooltip: row.playing ? "Pause audio" : "Play audio"
                Accessible.description: row.playing ? "Playing" : row.active ? "Paused" : "Stopped"
                onClicked: row.feed.togglePlayback(row.entryID)
            }
            IconButton {
                objectName: "home.activity.copy." + row.entryID
                symbol: row.copied ? "checkmark" : "doc.on.doc"
                symbolSize: 12
                symbolColor: row.copied ? Tokens.ok : Tokens.inkMute
                tooltip: row.copied ? "Copied" : "Copy"
                onClicked: row.feed.copy(row.entryID)
            }
        }
    }
    Rectangle {
        visible: row.modelData.divider
        width: parent.width
        height: 0.5
        color: Tokens.rule
    }
}
