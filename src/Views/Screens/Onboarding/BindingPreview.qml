import QtQuick
import Quorvik

// The shortcut step's pane: the fn cap (Right Ctrl here) that lights while held, the
// caption, and whether Accessibility lets the binding work everywhere.
Item {
    id: pane
    required property OnboardingModel onboarding
    property bool active: true
    readonly property BindingPreviewModel model: onboarding.makeBindingPreview(pane)
    readonly property bool held: model ? model.fnDown : false

    objectName: "onboarding.bindingPreview"
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Binding { target: pane.model; property: "active"; value: pane.active }

    FnKeyMonitor { preview: pane.model; enabled: pane.active }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 22

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 18

            Item {
                id: capArea
                width: 92
                height: 80
                scale: pane.held ? 0.96 : 1
                Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
                Rectangle {
                    id: cap
                    objectName: "onboarding.fnCap"
                    anchors.fill: parent
                    radius: 16
                    color: pane.held ? Tokens.accentSoft : Tokens.bgRaised
                    border.width: pane.held ? 1 : 0.5
                    border.color: pane.held ? Tokens.accent : Tokens.rule2
                    Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Right Ctrl"
                }
                CastShadow {
                    z: -1
                    target: cap
                    cornerRadius: 16
                    shadow: Tokens.cardShadow
                    visible: !pane.held
                }
                Text {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Right Ctrl"
                    font: Tokens.display(17, Font.Bold)
                    color: pane.held ? Tokens.accent : Tokens.ink
                }
            }
            OnboardingText {
                objectName: "onboarding.bindingCaption"
                anchors.verticalCenter: parent.verticalCenter
                text: pane.held ? "listening…" : "hold to dictate"
                font: Tokens.display(22, Font.Medium)
                color: pane.held ? Tokens.accent : Tokens.inkMute
            }
        }

        // The Accessibility part, live.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: pane.model ? pane.model.accessibilityGranted : false
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "circle.fill"
                size: 8
                color: Tokens.ok
            }
            OnboardingText {
                objectName: "onboarding.accessibilityEnabled"
                text: "Accessibility enabled"
                font: Tokens.mono(12)
                color: Tokens.inkMute
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !(pane.model && pane.model.accessibilityGranted)
            width: chip.implicitWidth + 32
            height: chip.implicitHeight + 24
            radius: 12
            color: Tokens.bgRaised
            border.width: 0.5
            border.color: Tokens.rule
            Row {
                id: chip
                anchors.centerIn: parent
                spacing: 12
                OnboardingText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 240)
                    wrapMode: Text.Wrap
                    text: "Enable Accessibility to use your binding in every app"
                    font: Tokens.mono(11)
                    color: Tokens.inkMute
                }
                AppButton {
                    objectName: "onboarding.enableAccessibility"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Enable Accessibility"
                    kind: AppButton.Normal
                    onClicked: pane.model.openAccessibilitySettings()
                }
            }
        }
    }

    // Over the whole walkthrough, not only this pane.
    property Item alertParent: null
    OnboardingAlert {
        parent: pane.alertParent ? pane.alertParent : pane
        z: 100
        visible: pane.model ? pane.model.showAlert && pane.active : false
        namePrefix: "onboarding.accessibilityAlert"
        title: "Accessibility permission needed"
        message: "Grant Accessibility so your binding works in every app, not just this window."
        onOpenSettings: pane.model.openAccessibilitySettings()
        onClosed: pane.model.showAlert = false
    }
}
