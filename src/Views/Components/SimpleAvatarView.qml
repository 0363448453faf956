import QtQuick
import Quorvik

// One preset's drawn avatar, for choosers that offer the presets.
ProfileAvatarDrawing {
    required property string preset
    property real size: 28

    presetID: preset
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Profile avatar"
}
