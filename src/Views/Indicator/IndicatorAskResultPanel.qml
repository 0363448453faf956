import QtQuick
import QtQuick.Controls
import Quorvik

// An Ask answer: the text to read, select and copy, up to two sources, the countdown
// and the close button. Every outside string is shown as typed: an answer's markup or
// images are never interpreted or fetched.
Item {
    id: card
    required property IndicatorController controller
    property string text: ""
    property list<indicatorAskSource> sources
    property bool didCopy: false
    property int hoveredRegion: -1

    readonly property real transcriptHeight: controller.askResultTranscriptHeight
    readonly property int countdown: controller.resultCountdown
    readonly property font textFont: Tokens.display(14)

    width: 336
    height: column.height + 18

    Rectangle {
        anchors.fill: parent
        radius: 17
        color: Qt.rgba(Tokens.askSurface.r, Tokens.askSurface.g, Tokens.askSurface.b, 0.96)
        antialiasing: true
    }

    Text {
        id: measure
        width: 310
        opacity: 0
        text: card.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: card.textFont
        Accessible.ignored: true
        onImplicitHeightChanged: card.controller.reportAskResultTextHeight(implicitHeight)
        Component.onCompleted: card.controller.reportAskResultTextHeight(implicitHeight)
    }
    // Each new answer starts the controller from 18 again, even when it measures the
    // same as the one before: report it again then.
    Connections {
        target: card.controller
        function onStateChanged() {
            card.controller.reportAskResultTextHeight(measure.implicitHeight)
        }
    }

    Column {
        id: column
        x: 13
        y: 9
        width: 310
        spacing: 0

        Item {
            width: parent.width
            height: 24
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "sparkles"
                    size: 11
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Quick answer")
                    font: Tokens.display(12, Font.DemiBold)
                    color: "white"
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                Text {
                    visible: card.countdown >= 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.countdown + "s"
                    font: Tokens.mono(10)
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
                Item {
                    width: 22
                    height: 22
                    IndicatorGlyphButton {
                        symbol: "xmark"
                        diameter: 22
                        symbolSize: 9
                        fill: Tokens.askWell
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
        Item { width: 1; height: 7 }
        Flickable {
            id: scroller
            objectName: "transcript"
            width: parent.width
            height: card.transcriptHeight
            contentWidth: width
            contentHeight: answer.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: false
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            TextEdit {
                id: answer
                objectName: "answerText"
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
        Item { width: 1; height: 8 }
        Column {
            visible: card.sources.length > 0
            width: parent.width
            spacing: 0
            Text {
                height: 12
                text: qsTr("Sources").toUpperCase()
                font: Tokens.display(9.5, Font.DemiBold)
                color: Qt.rgba(1, 1, 1, 0.45)
            }
            Item { width: 1; height: 4 }
            Repeater {
                model: card.sources
                Column {
                    id: source
                    required property indicatorAskSource modelData
                    required property int index
                    width: parent.width
                    readonly property string regionName: index === 0 ? "sourceOne" : "sourceTwo"
                    readonly property bool hovered: card.hoveredRegion === IndicatorGeometry.region(regionName)
                    Rectangle {
                        objectName: source.regionName
                        width: parent.width
                        height: 19
                        radius: 6
                        color: Tokens.askWell
                        border.color: Qt.rgba(1, 1, 1, source.hovered ? 0.36 : 0.16)
                        border.width: 0.8
                        Accessible.role: Accessible.Link
                        Accessible.name: "Open source: " + source.modelData.title
                        SymbolIcon {
                            id: link
                            x: 7
                            anchors.verticalCenter: parent.verticalCenter
                            name: "link"
                            size: 9
                            color: Qt.rgba(1, 1, 1, source.hovered ? 1.0 : 0.78)
                        }
                        Text {
                            objectName: "sourceLabel"
                            anchors.left: link.right
                            anchors.leftMargin: 6
                            anchors.right: host.left
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            text: source.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Tokens.display(10.5, Font.Medium)
                            color: Qt.rgba(1, 1, 1, source.hovered ? 1.0 : 0.78)
                        }
                        Text {
                            id: host
                            anchors.right: parent.right
                            anchors.rightMargin: 7
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, parent.width / 2)
                            text: source.modelData.host
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Tokens.display(10.5, Font.Medium)
                            color: Qt.rgba(1, 1, 1, 0.48)
                        }
                        HitRegionReporter {
                            anchors.fill: parent
                            region: IndicatorGeometry.region(source.regionName)
                            target: card.controller
                        }
                    }
                    Item { width: 1; height: source.index + 1 < card.sources.length ? 4 : 0 }
                }
            }
            Item { width: 1; height: 8 }
        }
        Item {
            width: parent.width
            height: 26
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Answers can make mistakes")
                font: Tokens.display(9.5)
                color: Qt.rgba(1, 1, 1, 0.42)
            }
            Rectangle {
                objectName: "copyButton"
                anchors.right: parent.right
                width: 62
                height: 26
                radius: 7
                color: Tokens.askWell
                border.width: 0.8
                border.color: Qt.rgba(1, 1, 1,
                                      card.hoveredRegion === IndicatorGeometry.region("copyText") ? 0.42 : 0.22)
                Text {
                    anchors.centerIn: parent
                    text: card.didCopy ? qsTr("Copied") : qsTr("Copy")
                    font: Tokens.display(11.5, Font.Medium)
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
