import QtQuick
import QtQuick.Window
import Quorvik

// The onboarding walkthrough: the progress rail, the step's texts on the left and its
// live pane on the right, and the footer. Every rule is OnboardingModel's; a step change
// cross-fades both sides and destroys the old pane with everything it runs.
Rectangle {
    id: overlay
    required property MainWindowRoot root
    // Whether the presenter shows it now (the window's own visibility is added here).
    property bool presented: true
    readonly property OnboardingModel model: OnboardingModel {}

    objectName: "onboarding.overlay"
    color: Tokens.paper
    Accessible.role: Accessible.Pane
    Accessible.name: "Onboarding"
    // It holds the window while presented; Escape does what Skip does.
    WindowFocus.holds: presented
    EscapeKeyMonitor {
        objectName: "onboarding.escape"
        enabled: overlay.presented && !overlay.root.modalShown
        onAction: overlay.model.skip()
    }

    Binding {
        target: overlay.model
        property: "onScreen"
        value: overlay.presented && overlay.Window.window !== null && overlay.Window.window.visible
    }
    // Clicks stay inside the walkthrough.
    MouseArea { anchors.fill: parent }

    // The progress rail.
    Row {
        id: rail
        objectName: "onboarding.rail"
        x: 20
        y: 14
        width: parent.width - 40
        height: 3
        spacing: 5
        Repeater {
            model: overlay.model.totalSteps
            delegate: Item {
                required property int index
                readonly property int fill: overlay.model.railFillAt(index, overlay.model.step)
                objectName: "onboarding.rail." + index
                width: (rail.width - rail.spacing * (overlay.model.totalSteps - 1)) / overlay.model.totalSteps
                height: 3
                Rectangle {
                    anchors.fill: parent
                    radius: 1.5
                    visible: parent.fill !== OnboardingModel.RailFill.current
                    color: parent.fill === OnboardingModel.RailFill.done ? Tokens.accent : Tokens.paper3
                }
                GradientFill {
                    anchors.fill: parent
                    radius: 1.5
                    visible: parent.fill === OnboardingModel.RailFill.current
                    gradient: Tokens.accentGrad
                }
            }
        }
    }

    Item {
        id: panes
        anchors.top: rail.bottom
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right

        Item {
            id: left
            width: parent.width / 2
            height: parent.height
        }
        Rectangle {
            id: right
            x: parent.width / 2
            width: parent.width / 2
            height: parent.height
            color: Tokens.paper2
            Rectangle { width: 0.5; height: parent.height; color: Tokens.rule }
        }
    }

    Component {
        id: leftBlock
        OnboardingStepHolder {
            id: block
            readonly property onboardingStepTexts texts: overlay.model.stepTexts(shownStep)
            anchors.fill: parent
            Column {
                x: 64
                width: parent.width - 128
                anchors.verticalCenter: parent.verticalCenter
                spacing: 14
                OnboardingText {
                    objectName: block.active ? "onboarding.stepLabel" : ""
                    text: block.texts.label.toUpperCase()
                    font.family: Tokens.mono(10.5, Font.Medium).family
                    font.pixelSize: Tokens.pixelSize(10.5)
                    font.weight: Font.Medium
                    font.letterSpacing: 1.2
                    color: Tokens.inkFaint
                }
                Column {
                    spacing: 2
                    width: parent.width
                    OnboardingText {
                        objectName: block.active ? "onboarding.titleLine1" : ""
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: block.texts.titleLine1
                        font.family: Tokens.display(40, Font.DemiBold).family
                        font.pixelSize: Tokens.pixelSize(40)
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.8
                        color: Tokens.ink
                    }
                    OnboardingText {
                        objectName: block.active ? "onboarding.titleLine2" : ""
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: block.texts.titleLine2
                        font.family: Tokens.display(40, Font.DemiBold).family
                        font.pixelSize: Tokens.pixelSize(40)
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.8
                        color: Tokens.accent
                    }
                }
                OnboardingText {
                    objectName: block.active ? "onboarding.body" : ""
                    width: Math.min(parent.width, 380)
                    wrapMode: Text.Wrap
                    text: block.texts.body
                    font: Tokens.display(14)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Tokens.pixelSize(14) * 1.2 + 4
                    color: Tokens.inkMute
                }
            }
        }
    }

    Component {
        id: rightBlock
        OnboardingStepHolder {
            id: block
            anchors.fill: parent
            Loader {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 96)
                sourceComponent: [logoPane, bindingPane, micPane, privacyPane, askPane, readyPane][block.shownStep]
                onLoaded: {
                    item.active = Qt.binding(() => block.active && overlay.model.onScreen)
                    item.objectName = Qt.binding(() => block.active ? "onboarding.pane." + block.shownStep : "")
                }
            }
        }
    }
    Component { id: logoPane; KeycapLogoAnimation {} }
    Component { id: bindingPane; BindingPreview { onboarding: overlay.model; alertParent: overlay } }
    Component { id: micPane; MicCheckPreview { onboarding: overlay.model; alertParent: overlay } }
    Component { id: privacyPane; PrivacyStatusGrid { onboarding: overlay.model } }
    Component { id: askPane; AskAnythingPreview {} }
    Component { id: readyPane; ReadyPreview {} }

    property Item shownLeft: null
    property Item shownRight: null
    function showStep(step) {
        if (shownLeft)
            shownLeft.retire()
        if (shownRight)
            shownRight.retire()
        shownLeft = leftBlock.createObject(left, { shownStep: step })
        shownRight = rightBlock.createObject(right, { shownStep: step })
    }
    Component.onCompleted: showStep(model.step)
    Connections {
        target: overlay.model
        function onStepChanged() { overlay.showStep(overlay.model.step) }
    }

    // The footer.
    Rectangle {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: buttons.implicitHeight + 28
        color: "transparent"
        Rectangle { width: parent.width; height: 0.5; color: Tokens.rule }
        Item {
            id: buttons
            x: 64
            width: parent.width - 128
            height: parent.height
            implicitHeight: skip.implicitHeight
            AppButton {
                id: skip
                objectName: "onboarding.skip"
                anchors.verticalCenter: parent.verticalCenter
                title: "Skip"
                kind: AppButton.Ghost
                onClicked: overlay.model.skip()
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                AppButton {
                    objectName: "onboarding.back"
                    visible: overlay.model.showsBack
                    Accessible.ignored: !visible
                    title: "Back"
                    kind: AppButton.Normal
                    onClicked: overlay.model.goBack()
                }
                AppButton {
                    objectName: "onboarding.forward"
                    title: overlay.model.primaryTitle
                    kind: AppButton.Primary
                    onClicked: overlay.model.goForward()
                }
            }
        }
    }
}
