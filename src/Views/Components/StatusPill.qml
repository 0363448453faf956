import QtQuick
import Quorvik

// A small capsule with a ringed dot and a monospaced label; display only.
Rectangle {
    id: pill
    required property string label
    required property color dotColor
    required property color ringColor

    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: ringColor

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            radius: 4.5
            color: pill.ringColor
            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: pill.dotColor
            }
        }
        Text {
            objectName: "recording.status"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.label
            textFormat: Text.PlainText
            font: Tokens.mono(10.5)
            color: Tokens.ink2
            Accessible.role: Accessible.StaticText
            Accessible.name: pill.label
        }
    }
}
