import QtQuick
import Quorvik

// One step's block (its texts or its pane) while it is shown: it fades in when made,
// and when retired stops what it runs at once, fades out taking no input (nor the
// focus) and is destroyed.
Item {
    id: holder
    property bool active: true
    property int shownStep: 0

    enabled: active
    opacity: 0
    Component.onCompleted: fadeIn.start()

    function retire() {
        active = false
        fadeIn.stop()
        fadeOut.start()
    }

    NumberAnimation {
        id: fadeIn
        target: holder
        property: "opacity"
        to: 1
        duration: 180
        easing.type: Easing.InOutQuad
    }
    NumberAnimation {
        id: fadeOut
        target: holder
        property: "opacity"
        to: 0
        duration: 180
        easing.type: Easing.InOutQuad
        onFinished: holder.destroy()
    }
}
