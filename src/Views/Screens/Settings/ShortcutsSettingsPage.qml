import QtQuick
import QtQuick.Controls
import Quorvik

// The Shortcuts page over its model: the five hotkeys with Change, Reset and Clear, the
// recording mode, and the indicator's position, style and ready pill.
SettingsPageFrame {
    id: page
    required property MainWindowRoot root
    readonly property ShortcutsSettings model: ShortcutsSettings {
        compact: page.compact
    }
    readonly property shortcutBindings bindings: model.bindings

    objectName: "settings.shortcuts"
    crumb: "Settings / Shortcuts"
    title: "Shortcuts."

    component Gap: Item { width: 1; height: 28 }
    component BindingRow: RowItem {
        id: bindingRow
        required property string name
        required property shortcutKeys keys
        property bool resettable: false
        // Why the display did not take the binding; empty while it works.
        property string refusal: ""
        property string refusalDetail: ""
        signal reset()
        objectName: "settings.shortcuts.row." + name
        Row {
            spacing: 12
            KeyComboView {
                anchors.verticalCenter: parent.verticalCenter
                keyCode: bindingRow.keys.keyCode
                modifiers: bindingRow.keys.modifiers
            }
            Text {
                objectName: "settings.shortcuts." + bindingRow.name + ".refusal"
                visible: bindingRow.refusal !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: bindingRow.refusal
                textFormat: Text.PlainText
                font: Tokens.display(12, Font.Medium)
                color: Tokens.warn
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.description: bindingRow.refusalDetail
                HoverHandler { id: refusalHover }
                ToolTip.visible: refusalHover.hovered && bindingRow.refusalDetail !== ""
                ToolTip.delay: 500
                ToolTip.text: bindingRow.refusalDetail
            }
            AppButton {
                objectName: "settings.shortcuts." + bindingRow.name + ".change"
                anchors.verticalCenter: parent.verticalCenter
                title: "Change"
                onClicked: page.model.change(bindingRow.name)
            }
            AppButton {
                objectName: "settings.shortcuts." + bindingRow.name + ".reset"
                visible: bindingRow.resettable
                anchors.verticalCenter: parent.verticalCenter
                title: "Reset"
                kind: AppButton.Ghost
                onClicked: bindingRow.reset()
            }
        }
    }

    SectionTitleLabel { objectName: "settings.shortcuts.bindings"; text: "Bindings" }
    Text {
        objectName: "settings.shortcuts.desktopNote"
        visible: text !== ""
        width: parent.width
        bottomPadding: 10
        text: page.model ? page.model.desktopNote : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.15
        font: Tokens.display(12)
        color: Tokens.inkMute
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    RowList {
        width: parent.width
        BindingRow {
            name: "record"
            keys: page.bindings.record
            label: "Record"
            desc: page.model ? page.model.recordDescription : ""
            refusal: page.model ? page.model.recordRefusal : ""
            refusalDetail: page.model ? page.model.recordRefusalDetail : ""
        }
        BindingRow {
            name: "privatePaste"
            keys: page.bindings.privatePaste
            label: "Private paste"
            desc: "Re-insert the most recent transcript at the cursor"
        }
        RowItem {
            id: rewriteRow
            objectName: "settings.shortcuts.row.rewrite"
            label: "Rewrite selection"
            desc: "Send the highlighted text to the LLM and paste the rewrite back"
            Row {
                spacing: 12
                KeyComboView {
                    objectName: "settings.shortcuts.rewrite.keys"
                    visible: page.model && page.model.hasRewrite
                    anchors.verticalCenter: parent.verticalCenter
                    keyCode: page.bindings.rewrite.keyCode
                    modifiers: page.bindings.rewrite.modifiers
                }
                Text {
                    objectName: "settings.shortcuts.rewrite.unbound"
                    visible: !page.model || !page.model.hasRewrite
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Unbound"
                    textFormat: Text.PlainText
                    font: Tokens.display(12)
                    color: Tokens.inkFaint
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                AppButton {
                    objectName: "settings.shortcuts.rewrite.change"
                    anchors.verticalCenter: parent.verticalCenter
                    title: page.model && page.model.hasRewrite ? "Change" : "Set"
                    onClicked: page.model.change("rewrite")
                }
                AppButton {
                    objectName: "settings.shortcuts.rewrite.clear"
                    visible: page.model && page.model.hasRewrite
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Clear"
                    kind: AppButton.Ghost
                    onClicked: page.model.clearRewrite()
                }
            }
        }
        BindingRow {
            name: "ask"
            keys: page.bindings.ask
            label: "Ask anything"
            desc: page.model ? page.model.askDescription : ""
            resettable: page.model ? page.model.askResettable : false
            onReset: page.model.resetAsk()
        }
        BindingRow {
            name: "cancel"
            keys: page.bindings.cancel
            label: "Cancel recording"
            desc: "Discards the current capture without inserting"
            isLast: true
            resettable: page.model ? page.model.cancelResettable : false
            onReset: page.model.resetCancel()
        }
    }
    Gap {}

    SectionTitleLabel { text: "Recording mode" }
    SettingsCard {
        objectName: "settings.shortcuts.modeCard"
        Column {
            width: parent.width
            spacing: 11
            PillSegmented {
                objectName: "settings.shortcuts.mode"
                options: [{ value: ShortcutsSettings.Mode.toggle, label: "Press to toggle" },
                    { value: ShortcutsSettings.Mode.holdOrDoubleTap, label: "Hold or double-tap" }]
                selection: page.model ? page.model.mode : ShortcutsSettings.Mode.toggle
                onPicked: (value) => page.model.setMode(value)
            }
            Text {
                objectName: "settings.shortcuts.modeDescription"
                width: parent.width
                text: page.model ? page.model.recordingModeDescription : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.15
                font: Tokens.display(12)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    Gap {}

    SectionTitleLabel { text: "Indicator" }
    RowList {
        width: parent.width
        RowItem {
            label: "Position"
            desc: "Where the dictation pill appears on screen."
            PillSegmented {
                objectName: "settings.shortcuts.position"
                options: [{ value: ShortcutsSettings.Position.topMiddle, label: "Top" },
                    { value: ShortcutsSettings.Position.bottomMiddle, label: "Bottom" }]
                selection: page.model ? page.model.position : ShortcutsSettings.Position.bottomMiddle
                onPicked: (value) => page.model.setPosition(value)
            }
        }
        RowItem {
            label: "Animation style"
            desc: "All react to your microphone in real time."
            PillSegmented {
                objectName: "settings.shortcuts.style"
                options: [{ value: ShortcutsSettings.Style.bars, label: "Bars" },
                    { value: ShortcutsSettings.Style.wave, label: "Wave" },
                    { value: ShortcutsSettings.Style.spectrum, label: "Spectrum" }]
                selection: page.model ? page.model.style : ShortcutsSettings.Style.bars
                onPicked: (value) => page.model.setStyle(value)
            }
        }
        RowToggle {
            objectName: "settings.shortcuts.alwaysVisible"
            label: "Always visible"
            desc: "Show a subtle ready-pill at the chosen position so you know Quorvik is alive."
            isLast: true
            isOn: page.model ? page.model.alwaysVisible : true
            onToggled: (on) => page.model.setAlwaysVisible(on)
        }
    }
    Gap {}
}
