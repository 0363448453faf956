import QtQuick
import Quorvik

// The signed-out page: the sign-in card in the middle of the space above a two-line
// footer. It has no actions of its own.
Rectangle {
    id: page
    required property SignInModel model
    property string freePlanLine: ""
    property string retentionLine: ""

    objectName: "auth.gate"
    color: Tokens.paper

    Column {
        id: footer
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        x: 32
        width: parent.width - 64
        spacing: 4
        Repeater {
            model: [page.freePlanLine, page.retentionLine]
            delegate: Text {
                required property string modelData
                objectName: "auth.gate.footer." + (modelData === page.freePlanLine ? "plan" : "retention")
                width: footer.width
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                font: Tokens.mono(10.5)
                color: Tokens.inkFaint
                wrapMode: Text.Wrap
            }
        }
    }

    SignInScreen {
        model: page.model
        width: Math.min(380, page.width - 64)
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, (footer.y - height) / 2)
    }
}
