import QtQuick
import Quorvik

// The General page over its model: the theme, launch at login, the behaviour switches
// and the filler-words block.
SettingsPageFrame {
    id: page
    required property MainWindowRoot root
    property bool shown: true
    readonly property GeneralSettings model: GeneralSettings {
        compact: page.compact
    }

    objectName: "settings.general"
    crumb: "Settings / General"
    title: "General."

    component Gap: Item { width: 1; property real size: 28; height: size }

    SectionTitleLabel { objectName: "settings.general.appearance"; text: "Appearance" }
    RowList {
        width: parent.width
        RowItem {
            label: "Theme"
            desc: "Choose a light or dark appearance."
            isLast: true
            PillSegmented {
                objectName: "settings.general.theme"
                options: [{ value: GeneralSettings.Theme.light, label: "Light" },
                    { value: GeneralSettings.Theme.dark, label: "Dark" }]
                selection: page.model ? page.model.theme : GeneralSettings.Theme.light
                onPicked: (value) => page.model.setTheme(value)
            }
        }
    }
    Gap {}

    SectionTitleLabel { text: "Startup" }
    RowList {
        width: parent.width
        RowToggle {
            objectName: "settings.general.launchAtLogin"
            label: "Launch at login"
            desc: page.model ? page.model.launchDescription : ""
            isLast: true
            isOn: page.model ? page.model.launchAtLogin : false
            onToggled: (on) => page.model.setLaunchAtLogin(on)
        }
    }
    Gap {}

    SectionTitleLabel { text: "Behavior" }
    RowList {
        width: parent.width
        RowToggle {
            objectName: "settings.general.sounds"
            label: "Sound feedback"
            desc: "Subtle tones on record start, stop, and cancel."
            isOn: page.model ? page.model.soundsEnabled : true
            onToggled: (on) => page.model.setSoundsEnabled(on)
        }
        RowToggle {
            objectName: "settings.general.copyToClipboard"
            label: "Copy to Clipboard"
            desc: "Automatically copy transcribed text to clipboard as a backup."
            isOn: page.model ? page.model.copyToClipboard : false
            onToggled: (on) => page.model.setCopyToClipboard(on)
        }
        RowToggle {
            objectName: "settings.general.keepRecordings"
            label: "Keep recordings for playback"
            desc: page.model ? page.model.keepRecordingsDescription : ""
            isOn: page.model ? page.model.keepRecordings : true
            onToggled: (on) => page.model.setKeepRecordings(on)
        }
        RowToggle {
            objectName: "settings.general.learnFromEdits"
            label: "Learn words from your edits"
            desc: page.model ? page.model.learnDescription : ""
            isLast: true
            isOn: page.model ? page.model.learnFromEdits : true
            onToggled: (on) => page.model.setLearnFromEdits(on)
        }
    }
    Gap { size: 16 }

    FillerWordsSettingsBlock {
        width: parent.width
        model: page.model ? page.model.fillerWords : null
        shown: page.shown
    }
    Gap {}
}
