import QtQuick
import QtQuick.Controls
import Quorvik

// The account page's face while nobody is signed in: a one-line prompt and the browser
// sign-in, over the card variant of the sign-in model (which refreshes the usage
// figures after a sign-in before it stops waiting).
Rectangle {
    id: card
    required property SignInModel model
    readonly property bool waiting: model ? model.inFlight : false

    objectName: "settings.account.signInCard"
    implicitHeight: column.implicitHeight + 36
    radius: 12
    color: Tokens.paper2
    border.width: 0.5
    border.color: Tokens.rule

    Column {
        id: column
        x: 18
        y: 18
        width: card.width - 36
        spacing: 12
        Text {
            width: parent.width
            text: "Sign in to use Quorvik."
            font: Tokens.display(12)
            color: Tokens.inkMute
            wrapMode: Text.Wrap
        }
        Row {
            spacing: 6
            SymbolIcon { name: "lock.shield"; size: 11; color: Tokens.ok; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Your password stays in the browser"; font: Tokens.display(11, Font.DemiBold); color: Tokens.ok }
        }
        Text {
            objectName: "settings.account.signInError"
            width: parent.width
            visible: text !== ""
            text: card.model ? card.model.errorText : ""
            textFormat: Text.PlainText
            font: Tokens.display(11)
            color: Tokens.err
            wrapMode: Text.Wrap
        }
        Row {
            spacing: 8
            AppButton {
                objectName: "settings.account.signInButton"
                kind: AppButton.Primary
                title: card.waiting ? "Waiting for browser…" : "Continue in browser"
                onClicked: if (card.model) card.model.submit()
            }
            BusyIndicator {
                visible: card.waiting
                running: card.waiting
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
