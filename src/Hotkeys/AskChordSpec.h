#pragma once

#include <cstdint>

namespace quorvik {

// The chord that begins an Ask: fn with one ordinary key, or one key with exactly a
// set of Command/Shift/Option/Control modifiers (binding mask, no fn flag).
struct AskChordSpec {
    enum class Kind { fnKey, carbon };

    Kind kind = Kind::fnKey;
    std::uint16_t keyCode = 49;
    std::uint32_t modifiers = 0; // for carbon only

    static AskChordSpec fnKey(std::uint16_t keyCode) { return { Kind::fnKey, keyCode, 0 }; }
    static AskChordSpec carbon(std::uint16_t keyCode, std::uint32_t modifiers)
    {
        return { Kind::carbon, keyCode, modifiers };
    }

    bool operator==(const AskChordSpec&) const = default;

    // Keeps the four device-independent modifier flags, setting each also when only
    // a device bit of that kind is present; drops Caps Lock, fn and everything else.
    static std::uint64_t canonicalFlags(std::uint64_t flags);
    // Binding modifier mask to event flags; other bits are ignored.
    static std::uint64_t flagsFromCarbon(std::uint32_t modifiers);

    // A carbon chord whose key is `keyCode` and whose modifiers are exactly those
    // held in `flags` (left and right alike; Caps Lock and fn ignored).
    bool matchesCarbonKey(std::uint16_t keyCode, std::uint64_t flags) const;
};

} // namespace quorvik
