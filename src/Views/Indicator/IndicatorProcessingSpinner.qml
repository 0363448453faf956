import QtQuick
import Quorvik

// Eight dots whose bright head turns clockwise once every 0.8 s.
IndicatorFrameDrawing {
    id: dots
    property real diameter: 16
    width: dots.diameter
    height: dots.diameter
    spinner: true
    running: dots.visible
}
