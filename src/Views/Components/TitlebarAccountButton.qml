import QtQuick
import QtQuick.Controls
import Quorvik

// The account control at the end of the title bar: the user's avatar (or a person
// glyph while no profile is loaded) and a chevron with the account menu.
Row {
    id: account
    required property WindowAccount root

    spacing: 4
    ToolTip.visible: avatarArea.containsMouse
    ToolTip.delay: 600
    ToolTip.text: root.signedIn ? "Account" : "Sign in"

    Item {
        id: avatar
        objectName: "titlebar.account"
        width: 28
        height: 28
        Accessible.role: Accessible.Button
        Accessible.name: account.root.signedIn ? "Account" : "Sign in"
        Accessible.onPressAction: account.root.clickAccount()
        activeFocusOnTab: true
        WindowFocus.onActivated: account.root.clickAccount()

        ProfileAvatarView {
            anchors.fill: parent
            visible: account.root.hasUser
            avatar: account.root.avatar
            size: 28
        }
        // Nobody's profile loaded: a person on a plain disc.
        Rectangle {
            anchors.fill: parent
            visible: !account.root.hasUser
            radius: 14
            color: Tokens.paper2
            border.width: 0.5
            border.color: Tokens.rule2

            SymbolIcon {
                anchors.centerIn: parent
                name: "person.fill"
                size: 12
                color: Tokens.inkMute
            }
        }
        MouseArea {
            id: avatarArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: account.root.clickAccount()
        }
        FocusRing { cornerRadius: 14 }
    }

    IconButton {
        objectName: "titlebar.accountMenu"
        width: 12
        height: 28
        symbol: "chevron.down"
        symbolSize: 10
        accessibleName: "Account menu"
        onClicked: menu.popup(this, 0, height)
        WindowFocus.onMenuRequested: menu.popup(this, 0, height)

        Menu {
            id: menu
            MenuItem {
                visible: account.root.hasUser
                height: visible ? implicitHeight : 0
                enabled: false
                text: account.root.userEmail
            }
            MenuItem {
                visible: account.root.hasUser
                height: visible ? implicitHeight : 0
                text: "Account settings…"
                onTriggered: account.root.openAccountSettings()
            }
            MenuItem {
                visible: account.root.hasUser
                height: visible ? implicitHeight : 0
                text: "Sign out"
                onTriggered: account.root.signOut()
            }
            MenuItem {
                visible: !account.root.hasUser
                height: visible ? implicitHeight : 0
                text: "Sign in…"
                onTriggered: account.root.startSignIn()
            }
        }
    }
}
