import QtQuick
import QtQuick.Controls
import Quorvik

// The sign-in card of the signed-out page: sign-in happens in the browser only; the
// card shows the waiting state, a failed attempt's error and the saved-session problem.
AuthCard {
    id: screen
    required property SignInModel model

    objectName: "auth.signIn"
    readonly property bool waiting: model ? model.inFlight : false

    Column {
        width: parent.width
        spacing: 10
        Row {
            spacing: 6
            SymbolIcon { name: "lock.shield"; size: 12; color: Tokens.ok; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Your password stays in the browser"; font: Tokens.display(12, Font.DemiBold); color: Tokens.ok }
        }
        Text {
            width: parent.width
            text: screen.model ? screen.model.storageNote : ""
            font: Tokens.display(12)
            color: Tokens.inkMute
            wrapMode: Text.Wrap
        }
    }

    Column {
        width: parent.width
        spacing: 8
        visible: screen.model && screen.model.keychainIssueText !== ""
        AuthErrorText {
            objectName: "auth.signIn.keychainIssue"
            width: parent.width
            message: screen.model ? screen.model.keychainIssueText : ""
        }
        AppButton {
            objectName: "auth.signIn.retryKeychain"
            title: "Try Again"
            onClicked: if (screen.model) screen.model.retryKeychain()
        }
    }

    AuthErrorText {
        objectName: "auth.signIn.error"
        width: parent.width
        visible: message !== ""
        message: screen.model ? screen.model.errorText : ""
    }

    // No browser took the sign-in page: its address, to open by hand. The attempt
    // still waits for it.
    Column {
        objectName: "auth.signIn.page"
        width: parent.width
        spacing: 6
        visible: screen.model && screen.model.signInPage !== ""
        Text {
            width: parent.width
            text: "Open this address in your browser to sign in:"
            textFormat: Text.PlainText
            font: Tokens.display(12)
            color: Tokens.inkMute
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "auth.signIn.pageAddress"
            width: parent.width
            text: screen.model ? screen.model.signInPage : ""
            textFormat: Text.PlainText
            font: Tokens.mono(10)
            color: Tokens.ink2
            elide: Text.ElideMiddle
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        AppButton {
            objectName: "auth.signIn.copyPage"
            title: screen.model && screen.model.signInPageCopied ? "Copied" : "Copy address"
            onClicked: if (screen.model) screen.model.copySignInPage()
        }
    }

    Row {
        spacing: 10
        topPadding: 2
        AppButton {
            objectName: "auth.signIn.submit"
            kind: AppButton.Primary
            title: screen.waiting ? "Waiting for browser…" : "Continue in browser"
            onClicked: if (screen.model) screen.model.submit()
        }
        BusyIndicator {
            visible: screen.waiting
            running: screen.waiting
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Text {
        width: parent.width
        text: "Account creation and password recovery are available on the secure page that opens."
        font: Tokens.display(11)
        color: Tokens.inkMute
        wrapMode: Text.Wrap
    }
}
