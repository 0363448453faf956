import QtQuick
import Quorvik

// Terms just learned from the user's corrections, with Undo. One term is quoted, and
// only the term itself is cut short when it is long; several are counted.
Item {
    id: notice
    required property IndicatorController controller
    property string message: ""
    property bool single: false
    property string term: ""
    property int hoveredRegion: -1

    width: 340
    height: 32
    objectName: "recording.indicator.learnedTerms"
    Accessible.role: Accessible.Grouping
    Accessible.name: message

    readonly property font textFont: Tokens.display(11.5, Font.Medium)

    Row {
        id: row
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        SymbolIcon {
            id: check
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark.circle.fill"
            size: 13
            color: Tokens.ok
        }
        Row {
            id: sentence
            anchors.verticalCenter: parent.verticalCenter
            readonly property real room: notice.width - 12 - 5 - check.width - 8 - undo.width - 8
            Text {
                id: prefix
                visible: notice.single
                text: "Added \u201C"
                textFormat: Text.PlainText
                font: notice.textFont
                color: "white"
            }
            Text {
                objectName: "learnedTerm"
                visible: notice.single
                width: Math.min(implicitWidth, Math.max(0, sentence.room - prefix.implicitWidth - suffix.implicitWidth))
                text: notice.term
                textFormat: Text.PlainText
                font: notice.textFont
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: suffix
                visible: notice.single
                text: "\u201D to Dictionary"
                textFormat: Text.PlainText
                font: notice.textFont
                color: "white"
            }
            Text {
                visible: !notice.single
                text: notice.message
                textFormat: Text.PlainText
                font: notice.textFont
                color: "white"
            }
        }
    }
    IndicatorTextButton {
        id: undo
        objectName: "recording.indicator.learnedUndo"
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        controller: notice.controller
        regionName: "learnedUndo"
        title: qsTr("Undo")
        hoveredRegion: notice.hoveredRegion
    }
}
