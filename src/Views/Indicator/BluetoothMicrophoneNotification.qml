import QtQuick
import Quorvik

// The Bluetooth-microphone question in its panel: a dark card naming the new
// microphone, with "Stay on Same" and "Switch". It only draws; the panel turns clicks
// and hover over the two reported button regions into calls on the controller.
Item {
    id: notice
    required property BluetoothMicrophoneNotificationController controller
    // What the panel shows of this view (its coordinates); the rest is clipped away.
    readonly property rect cardRect: Qt.rect(card.x, card.y, card.width, card.height)
    readonly property int cardRadius: 14

    // The name stays while the card leaves, so the sentence does not empty mid-fade.
    property string shownName: ""
    // False until the view is complete: a view made for a prompt already there still
    // brings its card in with the animation.
    property bool entered: false

    width: 364
    height: 116

    function followPrompt() {
        if (!controller.hasPrompt)
            return
        shownName = controller.newName
        // A new prompt starts with no rectangles at the controller, even when the
        // buttons have not moved.
        keepReporter.reportAgain()
        switchReporter.reportAgain()
    }
    Component.onCompleted: {
        entered = true
        followPrompt()
    }
    Connections {
        target: notice.controller
        function onPromptChanged() { notice.followPrompt() }
    }

    Item {
        id: card
        objectName: "bluetoothMicrophone.notification"
        x: 12
        y: 12
        width: 340
        height: 92
        opacity: notice.entered && notice.controller.hasPrompt ? 1 : 0
        scale: notice.entered && notice.controller.hasPrompt ? 1 : 0.96
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        Accessible.role: Accessible.Grouping
        Accessible.name: "New Bluetooth microphone connected"

        Rectangle {
            anchors.fill: parent
            radius: notice.cardRadius
            color: Qt.rgba(0, 0, 0, 0.9)
            border.color: Qt.rgba(1, 1, 1, 0.1)
            border.width: 0.5
            antialiasing: true
        }

        SymbolIcon {
            id: icon
            name: "wave.3.right.circle.fill"
            size: 18
            weight: Font.Medium
            color: "white"
            x: 14
            y: 12
            width: 18
            height: 18
            Accessible.ignored: true
        }

        Item {
            id: column
            x: icon.x + icon.width + 10
            y: 12
            width: card.width - x - 14
            height: card.height - 24

            // A long name gives way in its middle, so the question itself stays whole
            // within the two lines.
            TextMetrics {
                id: nameFit
                font: message.font
                text: notice.shownName
                elide: Text.ElideMiddle
                elideWidth: Math.max(0, 2 * column.width - restOfSentence.advanceWidth - 48)
            }
            TextMetrics {
                id: restOfSentence
                font: message.font
                text: "A new microphone  is connected. Do you want to switch to it?"
            }

            Text {
                id: message
                objectName: "bluetoothMicrophone.message"
                width: parent.width
                text: "A new microphone " + nameFit.elidedText + " is connected. Do you want to switch to it?"
                textFormat: Text.PlainText
                font: Tokens.display(12.5, Font.Medium)
                color: "white"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Row {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: 8

                NoticeButton {
                    id: keep
                    objectName: "bluetoothMicrophone.keep"
                    title: "Stay on Same"
                    regionName: "keepMicrophone"
                    primary: false
                    hoveredRegion: notice.controller.hoveredRegion
                    HitRegionReporter {
                        id: keepReporter
                        anchors.fill: parent
                        region: keep.region
                        target: notice.controller
                    }
                }
                NoticeButton {
                    id: switchButton
                    objectName: "bluetoothMicrophone.switch"
                    title: "Switch"
                    regionName: "switchMicrophone"
                    primary: true
                    hoveredRegion: notice.controller.hoveredRegion
                    HitRegionReporter {
                        id: switchReporter
                        anchors.fill: parent
                        region: switchButton.region
                        target: notice.controller
                    }
                }
            }
        }
    }

    component NoticeButton: Item {
        id: button
        required property string title
        required property string regionName
        required property bool primary
        readonly property int region: IndicatorGeometry.region(regionName)
        required property int hoveredRegion
        readonly property bool hovered: hoveredRegion === region

        width: label.implicitWidth + 24
        height: 26
        Accessible.role: Accessible.Button
        Accessible.name: title

        Rectangle {
            anchors.fill: parent
            radius: 7
            antialiasing: true
            color: button.primary
                   ? (button.hovered ? Qt.rgba(Math.min(1, Tokens.accent.r + 0.08), Math.min(1, Tokens.accent.g + 0.08),
                                               Math.min(1, Tokens.accent.b + 0.08), Tokens.accent.a)
                                     : Tokens.accent)
                   : Qt.rgba(1, 1, 1, button.hovered ? 0.28 : 0.2)
            Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
        Text {
            id: label
            anchors.centerIn: parent
            text: button.title
            textFormat: Text.PlainText
            font: Tokens.display(11.5, Font.DemiBold)
            color: "white"
            Accessible.ignored: true
        }
    }
}
