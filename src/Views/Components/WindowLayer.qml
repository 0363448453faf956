import QtQuick
import QtQuick.Window
import Quorvik

// A layer over the whole window raised from inside a screen (a confirmation, an
// editor): it lifts itself onto the window's content item, so it covers and dims the
// title bar and the sidebar too, and while `held` it holds the window (`WindowFocus`):
// nothing behind it takes hover, clicks or focus, and the focus comes back when it goes.
FocusScope {
    id: layer
    property bool held: false

    anchors.fill: parent
    WindowFocus.holds: held
    Component.onCompleted: if (Window.contentItem) parent = Window.contentItem
}
