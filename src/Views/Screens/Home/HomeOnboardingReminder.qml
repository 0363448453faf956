import QtQuick
import QtQuick.Controls
import Quorvik

// The reminder of a skipped onboarding: finish setting up, or hide it until the next
// launch.
Rectangle {
    id: reminder
    signal continueSetup()
    signal dismiss()

    objectName: "home.reminder"
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Tokens.bgRaised
    border.width: 0.5
    border.color: Qt.rgba(Tokens.warn.r, Tokens.warn.g, Tokens.warn.b, 0.28)

    Row {
        id: row
        x: 16
        y: 12
        width: reminder.width - 32
        spacing: 14

        Rectangle {
            id: icon
            width: 34
            height: 34
            radius: 17
            color: Tokens.warnSoft
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon { anchors.centerIn: parent; name: "checklist"; size: 14; weight: Font.DemiBold; color: Tokens.warn }
        }
        Column {
            spacing: 3
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - icon.width - button.width - close.width - 4 * row.spacing - 12
            Text {
                objectName: "home.reminder.title"
                width: parent.width
                text: qsTr("Finish setting up Quorvik")
                textFormat: Text.PlainText
                font: Tokens.display(13, Font.DemiBold)
                color: Tokens.ink
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: qsTr("Complete onboarding to verify your shortcut and permissions.")
                textFormat: Text.PlainText
                font: Tokens.display(12)
                color: Tokens.inkMute
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Item { width: 12; height: 1 }
        AppButton {
            id: button
            objectName: "home.reminder.continue"
            anchors.verticalCenter: parent.verticalCenter
            title: "Continue setup"
            onClicked: reminder.continueSetup()
        }
        Rectangle {
            id: close
            objectName: "home.reminder.dismiss"
            width: 24
            height: 24
            color: "transparent"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Dismiss setup reminder until next launch")
            Accessible.onPressAction: reminder.dismiss()
            activeFocusOnTab: true
            WindowFocus.onActivated: reminder.dismiss()
            FocusRing {}
            SymbolIcon { anchors.centerIn: parent; name: "xmark"; size: 10; weight: Font.DemiBold; color: Tokens.inkMute }
            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: reminder.dismiss()
            }
            ToolTip.visible: closeArea.containsMouse
            ToolTip.delay: 600
            ToolTip.text: qsTr("Remind me next time")
        }
    }
}
