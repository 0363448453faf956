#pragma once

#include <cstdint>

namespace quorvik {

// The number each global hotkey is registered under. Transform hotkeys take numbers
// from `firstTransformWireID` upward; 6 to 9999 are never registered.
enum class QuorvikHotkeyID : std::uint32_t {
    record = 1,
    privatePaste = 2,
    cancel = 3,
    rewrite = 4,
    ask = 5,
};

inline constexpr std::uint32_t firstTransformWireID = 10000;

} // namespace quorvik
