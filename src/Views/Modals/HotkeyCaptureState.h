#pragma once

#include "Hotkeys/BareModifier.h"

#include <set>

#include <cstdint>

namespace quorvik {

// What the hotkey recorder has seen since its capture (re)started: the modifier bits
// of every modifier pressed (a release never removes one), the kinds of modifier keys
// pressed (left and right count as one), the last modifier key pressed, and whether a
// combination with a regular key was committed. Main thread only.
struct HotkeyCaptureState {
    std::uint32_t accumulated = 0;
    std::set<BareModifier> pressedMods;
    std::uint16_t lastBareVkey = 0;
    bool sawKeyDown = false;

    void reset() { *this = HotkeyCaptureState {}; }
};

} // namespace quorvik
