#pragma once

#include <cstdint>

namespace quorvik {

// Submitting an Ask begun by a modifier chord with a clean tap of Command alone:
// Command pressed and released with no other modifier, no fn and no key in between.
struct AskCommandSubmitState {
    bool isArmed = false;
    bool commandIsDown = false;
    bool isCandidate = false;

    bool operator==(const AskCommandSubmitState&) const = default;

    void arm()
    {
        isArmed = true;
        isCandidate = false;
    }
    void keyDown() { isCandidate = false; }
    void reset()
    {
        isArmed = false;
        isCandidate = false;
    }
    // Feeds the flags of a modifier change; true when it completes a Command tap.
    bool flagsChanged(std::uint64_t flags);
};

} // namespace quorvik
