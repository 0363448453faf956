import QtQuick
import QtQuick.Controls
import Quorvik

// A dictation that was not pasted: the text to read, select and copy, the countdown
// and the close button. A hidden copy of the text, laid out at the transcript's width,
// tells the controller how tall the transcript area should be.
Item {
    id: card
    required property IndicatorController controller
    property string text: ""
    property bool aiProcessed: true
    property bool didCopy: false
    property int hoveredRegion: -1

    readonly property real transcriptHeight: controller.resultTranscriptHeight
    readonly property int countdown: controller.resultCountdown
    readonly property font textFont: Tokens.display(13.5)

    width: 308
    height: column.height + 16
    objectName: aiProcessed ? "recording.indicator.result" : "recording.indicator.result.raw"
    Accessible.role: Accessible.Grouping
    Accessible.name: aiProcessed ? qsTr("Transcription") : "Not AI-reframed transcription. Reframe it from History."

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.9)
        antialiasing: true
    }

    // The measuring copy: laid out, never drawn.
    Text {
        id: measure
        width: 282
        opacity: 0
        text: card.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: card.textFont
        Accessible.ignored: true
        onImplicitHeightChanged: card.controller.reportResultTextHeight(implicitHeight)
        Component.onCompleted: card.controller.reportResultTextHeight(implicitHeight)
    }

    Column {
        id: column
        x: 13
        y: 8
        width: 282
        spacing: 0

        Item {
            width: parent.width
            height: 22
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    source: "image://indicator/menubar"
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    Accessible.ignored: true
                }
                Text {
                    visible: card.aiProcessed
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Select a textbox first, then dictate")
                    textFormat: Text.PlainText
                    font: Tokens.display(10.5)
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
                Row {
                    visible: !card.aiProcessed
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamationmark.triangle.fill"
                        size: 10.5
                        color: Tokens.warn
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Not AI-reframed"
                        textFormat: Text.PlainText
                        font: Tokens.display(10.5, Font.DemiBold)
                        color: Tokens.warn
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    objectName: "countdown"
                    visible: card.countdown >= 0
                    width: 16
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    text: card.countdown + "s"
                    font: Tokens.mono(10, Font.Medium)
                    color: Qt.rgba(1, 1, 1, 0.58)
                    Accessible.name: qsTr("Closes automatically in %1 seconds").arg(card.countdown)
                    Accessible.description: qsTr("Use the close button to dismiss now")
                }
                Item {
                    width: 22
                    height: 22
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Dismiss")
                    IndicatorGlyphButton {
                        symbol: "xmark"
                        diameter: 22
                        symbolSize: 9
                        fill: Qt.rgba(1, 1, 1, 0.18)
                        hovered: card.hoveredRegion === IndicatorGeometry.region("close")
                    }
                    HitRegionReporter {
                        anchors.fill: parent
                        region: IndicatorGeometry.region("close")
                        target: card.controller
                    }
                }
            }
        }
        Text {
            visible: !card.aiProcessed
            width: parent.width
            height: 14
            text: "Reframe it from History."
            textFormat: Text.PlainText
            font: Tokens.display(10.5)
            color: Qt.rgba(1, 1, 1, 0.55)
            verticalAlignment: Text.AlignVCenter
        }
        Item { width: 1; height: 6 }
        Flickable {
            id: scroller
            objectName: "transcript"
            width: parent.width
            height: card.transcriptHeight
            contentWidth: width
            contentHeight: transcript.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: false // the wheel and the bar scroll; a drag selects
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            TextEdit {
                id: transcript
                objectName: "transcriptText"
                width: scroller.width
                text: card.text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: card.textFont
                color: "white"
                selectionColor: Qt.rgba(1, 1, 1, 0.3)
                selectedTextColor: "white"
            }
            HitRegionReporter {
                width: scroller.width
                height: scroller.height
                y: scroller.contentY
                region: IndicatorGeometry.region("transcript")
                target: card.controller
            }
        }
        Item { width: 1; height: 6 }
        Item {
            width: parent.width
            height: 26
            Rectangle {
                objectName: "copyButton"
                anchors.right: parent.right
                width: 64
                height: 26
                radius: 7
                color: Qt.rgba(1, 1, 1, card.hoveredRegion === IndicatorGeometry.region("copyText") ? 0.28 : 0.2)
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Copy transcription")
                Text {
                    anchors.centerIn: parent
                    text: card.didCopy ? qsTr("Copied") : qsTr("Copy")
                    font: Tokens.display(12, Font.Medium)
                    color: "white"
                }
                HitRegionReporter {
                    anchors.fill: parent
                    region: IndicatorGeometry.region("copyText")
                    target: card.controller
                }
            }
        }
    }
}
