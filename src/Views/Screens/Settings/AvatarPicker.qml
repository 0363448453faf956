import QtQuick
import Quorvik

// The avatar picker's content: the six drawn presets in two sections (the current one
// ringed) and "Choose from computer…". Both actions close the picker first.
Column {
    id: picker
    required property AccountSettings model

    objectName: "settings.account.avatarPicker"
    width: 230 - 28
    spacing: 12

    Column {
        spacing: 3
        Text { text: "Choose an avatar"; font: Tokens.display(13, Font.DemiBold); color: Tokens.ink }
        Text { text: "Pick something that feels like you."; font: Tokens.display(11); color: Tokens.inkMute }
    }

    component PresetSection: Column {
        id: section
        required property string title
        required property list<accountAvatarLook> presets
        spacing: 7
        Text {
            text: section.title.toUpperCase()
            font: Tokens.display(10, Font.DemiBold)
            color: Tokens.inkMute
        }
        Row {
            spacing: 12
            Repeater {
                model: section.presets
                delegate: Item {
                    id: choice
                    required property accountAvatarLook modelData
                    objectName: "settings.account.preset." + modelData.id
                    width: 48
                    height: 48
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Accessible.onPressAction: picker.model.selectAvatarPreset(modelData.id)
                    activeFocusOnTab: true
                    WindowFocus.onActivated: picker.model.selectAvatarPreset(modelData.id)
                    FocusRing {}
                    AccountAvatar { anchors.fill: parent; size: 48; look: choice.modelData }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 1
                        radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: picker.model && picker.model.currentPreset === choice.modelData.id ? Tokens.accent : "transparent"
                    }
                    MouseArea { anchors.fill: parent; onClicked: picker.model.selectAvatarPreset(choice.modelData.id) }
                }
            }
        }
    }

    PresetSection { title: "Female"; presets: picker.model ? picker.model.femalePresets : [] }
    PresetSection { title: "Male"; presets: picker.model ? picker.model.malePresets : [] }

    Rectangle { width: parent.width; height: 0.5; color: Tokens.rule }

    Item {
        objectName: "settings.account.chooseFile"
        width: parent.width
        height: 22
        Accessible.role: Accessible.Button
        Accessible.name: "Choose from computer…"
        Accessible.onPressAction: picker.model.chooseFromComputer()
        activeFocusOnTab: true
        WindowFocus.onActivated: picker.model.chooseFromComputer()
        FocusRing {}
        Row {
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon { name: "photo"; size: 12; color: Tokens.ink; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Choose from computer…"; font: Tokens.display(12, Font.Medium); color: Tokens.ink }
        }
        MouseArea { anchors.fill: parent; onClicked: picker.model.chooseFromComputer() }
    }
}
