import QtQuick
import Quorvik

// The Microphone page over its model: the system default, each input device, the rows
// for no devices and for a saved device that is gone, and the microphone test. The
// devices are read again each time the page comes in front.
SettingsPageFrame {
    id: page
    required property MainWindowRoot root
    property bool shown: true
    readonly property MicrophoneSettings model: MicrophoneSettings {
        compact: page.compact
    }

    objectName: "settings.microphone"
    crumb: "Settings / Microphone"
    title: "Microphone."

    onShownChanged: if (shown && model) model.refresh()
    Component.onCompleted: if (shown && model) model.refresh()

    SectionTitleLabel { objectName: "settings.microphone.inputDevice"; text: "Input device" }
    RowList {
        width: parent.width
        Repeater {
            model: page.model ? page.model.rows : []
            delegate: RowItem {
                id: deviceRow
                required property microphoneDeviceRow modelData
                required property int index
                objectName: "settings.microphone.row." + index
                label: modelData.label
                desc: modelData.subtitle
                isLast: modelData.isLast
                Row {
                    spacing: 8
                    SymbolIcon {
                        visible: deviceRow.modelData.selected
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark"
                        fallback: "✓"
                        size: 11
                        color: Tokens.accent
                    }
                    AppButton {
                        objectName: "settings.microphone.select." + deviceRow.index
                        visible: deviceRow.modelData.selectable
                        anchors.verticalCenter: parent.verticalCenter
                        title: deviceRow.modelData.selected ? "Selected" : "Select"
                        onClicked: page.model.select(deviceRow.modelData.id)
                    }
                    AppButton {
                        readonly property bool offered: deviceRow.modelData.offersSystemDefault
                        objectName: offered ? "settings.microphone.useSystemDefault" : ""
                        visible: offered
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Use system default"
                        onClicked: page.model.select("")
                    }
                }
            }
        }
    }
    Item { width: 1; height: 28 }

    SectionTitleLabel { text: "Test" }
    SettingsCard {
        Item {
            width: parent.width
            height: Math.max(testTexts.implicitHeight, openTest.implicitHeight)
            Column {
                id: testTexts
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - openTest.width - 14
                spacing: 3
                Text {
                    text: "Test microphone"
                    textFormat: Text.PlainText
                    font: Tokens.display(13, Font.DemiBold)
                    color: Tokens.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    width: parent.width
                    text: "Opens a live waveform so you can confirm your mic is hearing you."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.display(12)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            AppButton {
                id: openTest
                objectName: "settings.microphone.openTest"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                title: "Open test"
                kind: AppButton.Primary
                onClicked: page.model.openTest()
            }
        }
    }
}
