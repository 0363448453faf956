// Every shared component once, laid out for the screenshot sheet and the input tests.
// Loaded by tst_ComponentSheet after "import QtQuick" and "import Quorvik".
Rectangle {
    id: sheet
    required property QtObject theme
    required property QtObject nav
    property bool toggleOn: false
    property int toggles: 0
    property int ghostClicks: 0

    width: 1000
    height: 760
    color: Tokens.paper

    Item {
        objectName: "sheet.blank"
        x: 960
        y: 720
        width: 20
        height: 20
    }

    Column {
        x: 24
        y: 20
        spacing: 18

        MainHeader {
            width: 940
            crumb: "Workspace / Home"
            title: "Good morning"
            HMeta { lines: ["1,204 words today", "streak 6 days"] }
        }

        Row {
            spacing: 32

            Column {
                spacing: 0
                SectionTitleLabel {
                    text: "General"
                    LevelPill { level: "ok" }
                }
                RowList {
                    objectName: "card"
                    width: 460
                    RowToggle {
                        objectName: "toggleRow"
                        label: "Play sounds"
                        desc: "A short cue when a capture starts and ends."
                        isOn: sheet.toggleOn
                        onToggled: on => { sheet.toggleOn = on; sheet.toggles++ }
                    }
                    RowItem {
                        label: "Theme"
                        desc: "Light or dark, for every window."
                        PillSegmented {
                            objectName: "themePill"
                            options: [{ value: 0, label: "Light" }, { value: 1, label: "Dark" }]
                            selection: sheet.theme.mode
                            onPicked: value => sheet.theme.mode = value
                        }
                    }
                    RowItem {
                        label: "Shortcut"
                        KeyComboView { keyCode: 49; modifiers: 0x300 }
                    }
                    RowToggle {
                        label: "Copy to clipboard"
                        isLast: true
                    }
                }
            }

            Column {
                spacing: 16
                Row {
                    spacing: 8
                    AppButton { objectName: "button.normal"; title: "Cancel" }
                    AppButton { objectName: "button.primary"; title: "Save"; kind: AppButton.Primary }
                    AppButton { objectName: "button.danger"; title: "Delete"; kind: AppButton.Danger }
                    AppButton {
                        objectName: "ghost"
                        title: "Skip"
                        kind: AppButton.Ghost
                        onClicked: sheet.ghostClicks++
                    }
                }
                Row {
                    spacing: 8
                    KeyCap { label: "Left"; size: "sm" }
                    KeyCap { objectName: "keycap.md"; label: "Super"; size: "md" }
                    KeyCap { label: "K"; size: "lg" }
                    KeyCap { label: "Space"; size: "xl" }
                }
                Row {
                    spacing: 12
                    KeyboardShortcutHint { keyCode: 96; modifiers: 0x100; color: Tokens.inkMute }
                    KeyboardShortcutHint { parts: ["Ctrl", "Up"]; color: Tokens.inkMute }
                    LevelPill { objectName: "level.info"; level: "info" }
                    LevelPill { objectName: "level.ok"; level: "ok" }
                    LevelPill { level: "warn" }
                    LevelPill { objectName: "level.err"; level: "err" }
                }
                Row {
                    spacing: 12
                    StatusPill { label: "Ready"; dotColor: Tokens.ok; ringColor: Tokens.okRing }
                    SidebarToggleButton { objectName: "sidebarToggle"; nav: sheet.nav }
                    IconButton { symbol: "xmark"; tooltip: "Close" }
                    AppSwitch { checked: true }
                    AppSwitch { objectName: "switchOff2" }
                    BrandWordmark { size: 20 }
                }
                AppNotificationCard {
                    objectName: "notification"
                    title: "Saved"
                    message: "Your dictionary entry was added."
                    icon: "checkmark.circle.fill"
                    accent: Tokens.ok
                }
                AuthErrorText { message: "That code has expired." }
            }
        }

        Row {
            spacing: 24
            AuthCard {
                cardWidth: 360
                titleSize: 30
                AppButton { title: "Continue in browser"; kind: AppButton.Primary }
            }
        }
    }
}
