import QtQuick
import Quorvik

// The account's avatar as a circle: a drawn preset, the uploaded picture, or the
// initials (also while the picture loads or when it fails).
Item {
    id: avatar
    property accountAvatarLook look
    property real size: 32

    width: size
    height: size

    Rectangle {
        objectName: "avatar.initials"
        anchors.fill: parent
        radius: width / 2
        visible: !avatar.look.isPreset && picture.status !== Image.Ready
        color: Tokens.paper3
        border.width: 0.5
        border.color: Tokens.rule2
        Text {
            anchors.centerIn: parent
            text: avatar.look.initials
            font: Tokens.display(avatar.size * 0.36, Font.DemiBold)
            color: Tokens.inkMute
        }
    }

    Image {
        id: picture
        anchors.fill: parent
        visible: avatar.look.isImage && status === Image.Ready
        source: avatar.look.isImage ? avatar.look.imageURL : ""
        sourceSize: Qt.size(avatar.size * 2, avatar.size * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }

    // A drawn preset: background, shoulders in the shirt colour, the face, the hair.
    Item {
        objectName: "avatar.preset"
        anchors.fill: parent
        visible: avatar.look.isPreset
        clip: true
        Rectangle {
            id: disc
            anchors.fill: parent
            radius: width / 2
            color: avatar.look.background
            clip: true
            Rectangle { // shoulders
                width: parent.width * 0.78
                height: parent.height * 0.5
                radius: width / 2
                x: (parent.width - width) / 2
                y: parent.height * 0.72
                color: avatar.look.shirt
            }
        }
        Rectangle { // hair behind the face (long styles)
            objectName: "avatar.hairBehind"
            visible: avatar.look.hairBehind
            width: parent.width * avatar.look.hairBehindWidth
            height: parent.height * 0.56
            radius: width / 2.4
            x: (parent.width - width) / 2
            y: parent.height * 0.16
            color: avatar.look.hair
        }
        Rectangle { // bun
            objectName: "avatar.bun"
            visible: avatar.look.bun
            width: parent.width * 0.22
            height: width
            radius: width / 2
            x: (parent.width - width) / 2
            y: parent.height * 0.06
            color: avatar.look.hair
        }
        Rectangle { // face
            width: parent.width * 0.42
            height: parent.height * 0.46
            radius: width / 2
            x: (parent.width - width) / 2
            y: parent.height * 0.22
            color: avatar.look.skin
        }
        Rectangle { // hair on top
            width: parent.width * (avatar.look.closeCrop ? 0.42 : 0.46)
            height: parent.height * (avatar.look.closeCrop ? 0.12 : 0.17)
            radius: height / 2
            x: (parent.width - width) / 2 + (avatar.look.sidePart ? parent.width * 0.03 : 0)
            y: parent.height * 0.2
            color: avatar.look.hair
        }
    }
}
