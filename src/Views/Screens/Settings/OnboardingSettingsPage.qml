import QtQuick
import Quorvik

// The Onboarding page over its model: the walkthrough card, and the two permissions
// with their status chips and actions. The statuses are refreshed on each showing.
SettingsPageFrame {
    id: page
    required property MainWindowRoot root
    property bool shown: true
    readonly property OnboardingSettings model: OnboardingSettings {}

    objectName: "settings.onboarding.screen"
    compact: true
    showHeader: false

    onShownChanged: if (shown && model) model.refreshNow()
    Component.onCompleted: if (shown && model) model.refreshNow()

    component StatusChip: Rectangle {
        id: chipBox
        property string text
        property bool granted: false
        width: chipRow.implicitWidth + 18
        height: chipRow.implicitHeight + 10
        radius: height / 2
        color: granted ? Tokens.okRing : Tokens.warnSoft
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 5
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: chipBox.granted ? Tokens.ok : Tokens.warn
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chipBox.text
                textFormat: Text.PlainText
                font: Tokens.mono(10.5)
                color: Tokens.inkMute
            }
        }
    }

    SectionTitleLabel { text: "Guided setup" }
    SettingsCard {
        objectName: "settings.onboarding.card"
        padding: 22
        Column {
            width: parent.width
            spacing: 18
            Row {
                width: parent.width
                spacing: 16
                Rectangle {
                    width: 44
                    height: 44
                    radius: 12
                    color: Tokens.accentSoft
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "checklist"
                        fallback: "☑"
                        size: 22
                        color: Tokens.accent
                    }
                }
                Column {
                    width: parent.width - 60
                    spacing: 5
                    Text {
                        objectName: "settings.onboarding.title"
                        text: page.model ? page.model.setupTitle : ""
                        textFormat: Text.PlainText
                        font.family: Tokens.display(22, Font.DemiBold).family
                        font.pixelSize: Tokens.pixelSize(22)
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.44
                        color: Tokens.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        text: "Choose your shortcut, test your microphone, review privacy, and confirm the permissions used for dictation."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.display(12.5)
                        color: Tokens.inkMute
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            Row {
                spacing: 12
                AppButton {
                    objectName: "settings.onboarding.open"
                    anchors.verticalCenter: parent.verticalCenter
                    title: page.model ? page.model.setupButton : ""
                    kind: AppButton.Primary
                    onClicked: page.model.openOnboarding()
                }
                Text {
                    objectName: "settings.onboarding.detail"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.model ? page.model.setupDetail : ""
                    textFormat: Text.PlainText
                    font: Tokens.mono(10.5)
                    color: Tokens.inkFaint
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
    Item { width: 1; height: 28 }

    SectionTitleLabel { text: "Permissions" }
    RowList {
        width: parent.width
        RowItem {
            objectName: "settings.onboarding.microphone"
            label: "Microphone"
            desc: "Records your voice while dictating."
            Row {
                spacing: 10
                StatusChip {
                    objectName: "settings.onboarding.microphone.status"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.model ? page.model.microphoneChip : ""
                    granted: page.model ? page.model.microphoneGranted : false
                }
                AppButton {
                    objectName: "settings.onboarding.microphone.action"
                    anchors.verticalCenter: parent.verticalCenter
                    title: page.model ? page.model.microphoneButton : ""
                    onClicked: page.model.microphoneAction()
                }
            }
        }
        RowItem {
            objectName: "settings.onboarding.accessibility"
            label: "Accessibility"
            desc: "Enables global shortcuts and pasting at the cursor."
            isLast: true
            Row {
                spacing: 10
                StatusChip {
                    objectName: "settings.onboarding.accessibility.status"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.model ? page.model.accessibilityChip : ""
                    granted: page.model ? page.model.accessibilityGranted : false
                }
                AppButton {
                    objectName: "settings.onboarding.accessibility.action"
                    visible: page.model && page.model.accessibilityButton !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    title: page.model ? page.model.accessibilityButton : ""
                    onClicked: page.model.accessibilityAction()
                }
            }
        }
    }
    Text {
        objectName: "settings.onboarding.guidance"
        visible: text !== ""
        width: parent.width
        topPadding: 10
        text: page.model ? page.model.guidance : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Tokens.display(11.5)
        color: Tokens.warn
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
