import QtQuick
import QtQuick.Controls
import Quorvik

// The Home route: the greeting, the onboarding reminder, the transforms banner and
// the activity feed in the left column; the stats panel in a fixed 240-point column
// on the right. `shown` says the screen is in front: each time it turns true the
// usage figures are asked for afresh, and the feed lends the window its Find command.
Rectangle {
    id: home
    required property MainWindowRoot root
    property bool shown: true
    readonly property HomeScreenModel model: HomeScreenModel {}

    objectName: "home"
    color: Tokens.paper

    Binding {
        target: home.model
        property: "shown"
        value: home.shown && home.visible
    }

    ScrollView {
        id: mainColumn
        objectName: "home.main"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: sideColumn.left
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            x: 32
            width: mainColumn.availableWidth - 64
            spacing: 28
            topPadding: 28
            bottomPadding: 36

            // The greeting and, under it, the reminder of a skipped onboarding. The
            // reminder's slot (with its gap) grows and shrinks as it slides and fades,
            // so the rows below move with it.
            Item {
                width: parent.width
                height: greeting.height + reminderSlot.height

                // The sentence ends on the keys that start a dictation.
                Flow {
                    id: greeting
                    objectName: "screen.home.greeting"
                    width: parent.width
                    spacing: 8
                    Accessible.role: Accessible.StaticText
                    Accessible.name: greetingText.text
                    Text {
                        id: greetingText
                        objectName: "screen.home.greeting.text"
                        width: Math.min(implicitWidth, parent.width)
                        text: home.model ? home.model.greeting : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.tracked(Tokens.display(26, Font.DemiBold), Tokens.displayTracking(26))
                        color: Tokens.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    KeyComboView {
                        objectName: "screen.home.greeting.keys"
                        keyCode: home.model ? home.model.panel.recordKeyCode : 0xFFFF
                        modifiers: home.model ? home.model.panel.recordModifiers : 0
                    }
                }

                Item {
                    id: reminderSlot
                    objectName: "home.reminderSlot"
                    readonly property bool showing: home.root.showOnboardingReminder
                    readonly property real gap: 28
                    y: greeting.height
                    width: parent.width
                    height: showing ? reminder.implicitHeight + gap : 0
                    visible: height > 0
                    clip: true
                    Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                    HomeOnboardingReminder {
                        id: reminder
                        width: parent.width
                        y: reminderSlot.showing ? reminderSlot.gap : -implicitHeight
                        opacity: reminderSlot.showing ? 1 : 0
                        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                        onContinueSetup: home.root.continueOnboarding()
                        onDismiss: home.root.dismissOnboardingReminder()
                    }
                }
            }

            HomeTransformBanner {
                width: parent.width
                onTryIt: home.model.tryTransforms()
                onHowItWorks: home.model.howItWorks()
            }

            HomeActivityFeed {
                width: parent.width
                feed: home.model ? home.model.feed : null
            }
        }
    }

    ScrollView {
        id: sideColumn
        objectName: "home.side"
        anchors.right: parent.right
        anchors.rightMargin: 28
        anchors.top: parent.top
        anchors.topMargin: 28
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 36
        width: 240
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        HomeStatsPanel {
            width: sideColumn.availableWidth
            panel: home.model ? home.model.panel : null
        }
    }
}
