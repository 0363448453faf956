import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Quorvik

// The Account page: the signed-in profile (names, e-mail, avatar, Save, Sign out,
// Delete account) and the usage summary, or the sign-in card while nobody is signed
// in. `compact` is the settings popover's form (no header, narrower margins); `shown`
// says the page is in front, which lends it the window's Save command and refreshes
// the usage figures each time it turns true.
Rectangle {
    id: page
    required property MainWindowRoot root
    property bool compact: false
    property bool shown: true
    readonly property AccountSettings model: WindowServices.hasAccount ? built : null
    readonly property AccountSettings built: AccountSettings {
        dialogPicker: dialogPicker
    }

    objectName: "settings.account"
    color: Tokens.paper

    Binding {
        target: page.model
        property: "active"
        value: page.shown && page.visible
    }

    DialogFilePicker {
        id: dialogPicker
        onOpenRequested: fileDialog.open()
    }
    FileDialog {
        id: fileDialog
        objectName: "settings.account.fileDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: dialogPicker.nameFilters
        onAccepted: dialogPicker.finish(selectedFile)
        onRejected: dialogPicker.finish("")
    }

    // One row of the profile list: label and description on the left, the control on
    // the right, a hairline under every row but the last.
    component ProfileRow: Item {
        id: row
        property string label
        property string desc: ""
        property bool isLast: false
        default property alias trailing: trailingSlot.data

        width: parent ? parent.width : 0
        implicitHeight: Math.max(labels.implicitHeight, trailingSlot.childrenRect.height) + 28
        Column {
            id: labels
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 36 - trailingSlot.childrenRect.width - 14
            spacing: 2
            Text { text: row.label; font: Tokens.display(13); color: Tokens.ink }
            Text {
                visible: row.desc !== ""
                width: parent.width
                text: row.desc
                font: Tokens.display(11.5)
                color: Tokens.inkMute
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: trailingSlot
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
        Rectangle {
            visible: !row.isLast
            anchors.bottom: parent.bottom
            x: 18
            width: parent.width - 18
            height: 0.5
            color: Tokens.rule
        }
    }

    component NameField: Rectangle {
        id: field
        property string placeholder
        property alias text: input.text
        property alias inputName: input.objectName
        signal edited(string text)

        width: 200
        height: input.implicitHeight + 12
        radius: 6
        color: Tokens.paper
        border.width: 0.5
        border.color: Tokens.rule2
        TextInput {
            id: input
            activeFocusOnTab: true
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            verticalAlignment: TextInput.AlignVCenter
            font: Tokens.display(12.5)
            color: Tokens.ink
            clip: true
            selectByMouse: true
            Accessible.role: Accessible.EditableText
            Accessible.name: field.placeholder
            onTextEdited: field.edited(text)
        }
        Text {
            anchors.fill: input
            verticalAlignment: Text.AlignVCenter
            visible: input.text === ""
            text: field.placeholder
            font: Tokens.display(12.5)
            color: Tokens.inkFaint
        }
    }

    Column {
        id: header
        visible: !page.compact
        width: parent.width
        Item {
            width: parent.width
            height: page.compact ? 0 : 86
            Column {
                x: 32
                y: 22
                spacing: 6
                Text {
                    text: "Settings / Account"
                    font: Tokens.mono(10.5, Font.Medium)
                    color: Tokens.inkFaint
                }
                Text {
                    text: "Account."
                    font: Tokens.display(29, Font.Bold)
                    color: Tokens.ink
                }
            }
            Text {
                objectName: "settings.account.headerMeta"
                anchors.right: parent.right
                anchors.rightMargin: 32
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                text: page.model ? page.model.headerMeta : ""
                font: Tokens.mono(11)
                color: Tokens.inkMute
            }
        }
        Rectangle { width: parent.width; height: 0.5; color: Tokens.rule }
    }

    Flickable {
        id: scroller
        anchors.top: page.compact ? parent.top : header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: column.height + column.y + (page.compact ? 22 : 36)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: page.compact ? 22 : 32
            y: page.compact ? 14 : 24
            width: scroller.width - 2 * x
            spacing: 0

            Text {
                text: "Profile"
                font: Tokens.display(13, Font.DemiBold)
                color: Tokens.ink
                bottomPadding: 10
            }

            AccountSignInCard {
                visible: page.model && !page.model.hasUser
                width: parent.width
                model: page.model ? page.model.signIn : null
            }

            Column {
                id: signedIn
                objectName: "settings.account.profile"
                visible: page.model && page.model.hasUser
                width: parent.width
                spacing: 12

                Rectangle {
                    width: parent.width
                    height: rows.height
                    radius: 12
                    color: Tokens.paper2
                    border.width: 0.5
                    border.color: Tokens.rule
                    Column {
                        id: rows
                        width: parent.width
                        ProfileRow {
                            label: "First name"
                            NameField {
                                inputName: "settings.account.firstName"
                                placeholder: "Enter first name"
                                text: page.model ? page.model.firstName : ""
                                onEdited: (text) => page.model.firstName = text
                            }
                        }
                        ProfileRow {
                            label: "Last name"
                            NameField {
                                inputName: "settings.account.lastName"
                                placeholder: "Enter last name"
                                text: page.model ? page.model.lastName : ""
                                onEdited: (text) => page.model.lastName = text
                            }
                        }
                        ProfileRow {
                            label: "Email"
                            desc: "Used to sign in. This can't be changed here."
                            Text {
                                objectName: "settings.account.email"
                                width: Math.min(implicitWidth, 220)
                                text: page.model ? page.model.email : ""
                                font: Tokens.display(12)
                                color: Tokens.inkMute
                                elide: Text.ElideMiddle
                            }
                        }
                        ProfileRow {
                            label: "Profile picture"
                            desc: "Shown on your account."
                            isLast: true
                            Row {
                                id: pictureGroup
                                spacing: 10
                                Item {
                                    width: 32
                                    height: 32
                                    anchors.verticalCenter: parent.verticalCenter
                                    AccountAvatar {
                                        objectName: "settings.account.avatar"
                                        size: 32
                                        look: page.model ? page.model.avatar : noAvatar
                                        // The initials look, empty, until the page has its model.
                                        property accountAvatarLook noAvatar
                                    }
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: 16
                                        visible: page.model && page.model.uploadingAvatar
                                        color: Qt.rgba(0, 0, 0, 0.35)
                                        BusyIndicator { anchors.centerIn: parent; width: 18; height: 18; running: parent.visible }
                                    }
                                }
                                AppButton {
                                    objectName: "settings.account.changeAvatar"
                                    anchors.verticalCenter: parent.verticalCenter
                                    readonly property bool busy: page.model ? page.model.uploadingAvatar : false
                                    title: busy ? "Updating…" : "Change"
                                    // The model refuses the click while a change runs.
                                    opacity: busy ? 0.45 : 1
                                    onClicked: page.model.toggleAvatarPicker()
                                }
                                Popup {
                                    id: avatarPopup
                                    objectName: "settings.account.avatarPopup"
                                    parent: pictureGroup
                                    x: -width - 10
                                    y: (pictureGroup.height - height) / 2
                                    padding: 14
                                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                                    // Opened and closed by calls, never by a binding: a popup
                                    // that closes itself would break one.
                                    function follow() {
                                        const wanted = page.model ? page.model.showAvatarPicker : false
                                        if (wanted && !visible)
                                            open()
                                        else if (!wanted && visible)
                                            close()
                                    }
                                    onClosed: if (page.model) page.model.showAvatarPicker = false
                                    Component.onCompleted: follow()
                                    background: Rectangle {
                                        radius: 10
                                        color: Tokens.bgRaised
                                        border.width: 0.5
                                        border.color: Tokens.rule2
                                    }
                                    contentItem: AvatarPicker { model: page.model }
                                }
                                Connections {
                                    target: page.model
                                    // Once the click that changed it is over, so the popup never
                                    // closes in the middle of its own event.
                                    function onChanged() { Qt.callLater(avatarPopup.follow) }
                                }
                            }
                        }
                    }
                }

                Text {
                    objectName: "settings.account.error"
                    width: parent.width
                    visible: text !== ""
                    text: page.model ? page.model.errorLine : ""
                    textFormat: Text.PlainText
                    font: Tokens.display(11)
                    color: Tokens.err
                    wrapMode: Text.Wrap
                }

                Item {
                    width: parent.width
                    height: saveButton.height
                    Row {
                        spacing: 8
                        AppButton {
                            objectName: "settings.account.signOut"
                            title: "Sign out"
                            onClicked: page.model.signOut()
                        }
                        AppButton {
                            objectName: "settings.account.deleteAccount"
                            title: "Delete account"
                            kind: AppButton.Danger
                            onClicked: page.model.deleteAccount()
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        // On the row: the tooltip shows while the button is disabled too.
                        HoverHandler { id: saveHover }
                        BusyIndicator {
                            visible: page.model && page.model.savingProfile
                            running: visible
                            width: 18
                            height: 18
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        AppButton {
                            id: saveButton
                            objectName: "settings.account.save"
                            readonly property bool disabled: page.model ? page.model.saveDisabled : true
                            title: page.model ? page.model.saveTitle : "Save"
                            kind: disabled ? AppButton.Normal : AppButton.Primary
                            enabled: !disabled
                            opacity: disabled ? 0.45 : 1
                            Accessible.description: page.model ? page.model.saveHelp : ""
                            ToolTip.visible: saveHover.hovered
                            ToolTip.delay: 500
                            ToolTip.text: page.model ? page.model.saveHelp : ""
                            onClicked: page.model.save()
                        }
                    }
                }

                Item { width: 1; height: 28 - signedIn.spacing }

                UsageSummarySection {
                    width: parent.width
                    summary: page.model ? page.model.usageSummary : null
                }
            }
        }
    }
}
