import QtQuick
import Quorvik

// The microphone step's pane: the prompt (or the confirmation), the meter card with the
// last 36 levels, and the readout; the denied card and alert without the permission.
Item {
    id: pane
    required property OnboardingModel onboarding
    property bool active: true
    property Item alertParent: null
    readonly property MicCheckModel model: onboarding.makeMicCheck(pane)
    readonly property bool denied: model ? model.denied : false

    objectName: "onboarding.micCheck"
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Binding { target: pane.model; property: "active"; value: pane.active; when: pane.model !== null }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 14

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(prompt.implicitWidth, confirmation.implicitWidth)
            height: prompt.visible ? prompt.implicitHeight : confirmation.implicitHeight
            Column {
                id: prompt
                visible: !(pane.model && pane.model.didHearVoice)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                OnboardingText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "SAY A FEW WORDS, E.G."
                    font.family: Tokens.mono(10).family
                    font.pixelSize: Tokens.pixelSize(10)
                    font.letterSpacing: 1.4
                    color: Tokens.inkMute
                }
                OnboardingText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "“This is a quick microphone test.”"
                    font: Tokens.display(15, Font.Medium)
                    color: Tokens.inkMute
                }
            }
            Row {
                id: confirmation
                visible: !prompt.visible
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 7
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    size: 11
                    color: Tokens.ok
                }
                OnboardingText {
                    objectName: "onboarding.micConfirmed"
                    text: "SOUNDS GOOD — IT WORKS. CONTINUE →"
                    font.family: Tokens.mono(10).family
                    font.pixelSize: Tokens.pixelSize(10)
                    font.letterSpacing: 1.4
                    color: Tokens.ink
                }
            }
        }

        OnboardingCard {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 320
            height: 92

            Column {
                visible: pane.denied
                anchors.centerIn: parent
                spacing: 10
                OnboardingText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Microphone access needed"
                    font: Tokens.mono(11)
                    color: Tokens.inkMute
                }
                AppButton {
                    objectName: "onboarding.micOpenSettings"
                    anchors.horizontalCenter: parent.horizontalCenter
                    title: "Open Settings"
                    kind: AppButton.Normal
                    onClicked: pane.model.openSettings()
                }
            }

            // 36 bars, newest on the right, at least 2 pt high.
            Row {
                id: bars
                objectName: "onboarding.micBars"
                visible: !pane.denied
                anchors.centerIn: parent
                height: 48
                spacing: 3
                Repeater {
                    model: 36
                    delegate: Item {
                        required property int index
                        readonly property real v: pane.model ? pane.model.history[index] : 0
                        width: 3
                        height: bars.height
                        GradientFill {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 3
                            height: Math.max(parent.v * bars.height, 2)
                            radius: 1.5
                            gradient: Tokens.accentGrad
                            opacity: 0.55 + 0.45 * parent.v
                        }
                    }
                }
            }
        }

        OnboardingText {
            objectName: "onboarding.micReadout"
            visible: !pane.denied
            anchors.horizontalCenter: parent.horizontalCenter
            text: pane.model ? pane.model.readout : "-50 dB · quiet"
            font: Tokens.mono(11)
            color: Tokens.inkMute
        }
    }

    OnboardingAlert {
        parent: pane.alertParent ? pane.alertParent : pane
        z: 100
        visible: pane.model ? pane.model.showMicAlert && pane.active : false
        namePrefix: "onboarding.micAlert"
        title: "Microphone permission needed"
        message: "Grant Microphone access so we can test your input."
        onOpenSettings: pane.model.openSettings()
        onClosed: pane.model.showMicAlert = false
    }
}
