import QtQuick
import Quorvik

// The moving wave line; while shown it redraws when a level arrives, and on its own
// while the levels pause.
IndicatorFrameDrawing {
    id: line
    spinner: false
    running: line.visible && line.width > 0
}
