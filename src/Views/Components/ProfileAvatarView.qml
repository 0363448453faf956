import QtQuick
import Quorvik

// A user's round picture: the drawn preset or the uploaded image, over the initials
// disc that shows while there is neither (an image still loading, or one that failed).
Item {
    id: view
    required property ProfileAvatarModel avatar
    property real size: 28

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Profile avatar"

    Rectangle {
        objectName: "avatar.initials"
        anchors.centerIn: parent
        width: view.size
        height: view.size
        radius: view.size / 2
        visible: view.avatar.showsInitials
        color: Tokens.paper3

        Text {
            anchors.centerIn: parent
            text: view.avatar.initials
            textFormat: Text.PlainText
            font: Tokens.display(view.size * 0.36, Font.DemiBold)
            color: Tokens.inkMute
        }
    }

    ProfileAvatarDrawing {
        objectName: "avatar.drawing"
        anchors.centerIn: parent
        width: view.size
        height: view.size
        visible: !view.avatar.showsInitials
        presetID: view.avatar.presetID
        image: view.avatar.image
    }
}
