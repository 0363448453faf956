import QtQuick
import Quorvik

// How the indicator moves between states: one spring (response 0.32 s, damping 0.78)
// for every property that follows the state. Sizes and offsets settle to 0.1 px,
// opacities and scales to 0.005 (the default).
SpringAnimation {
    spring: IndicatorSpring.spring(0.32, 0.78)
    damping: IndicatorSpring.damping(0.32, 0.78)
    epsilon: 0.005
}
