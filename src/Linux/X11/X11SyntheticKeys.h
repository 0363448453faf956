#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace quorvik {

// The key events the program itself is about to fake through XTest (its paste and
// copy keystrokes). The server reports them to every client like the user's own, so
// the program's key listeners would take a faked Left Control for a bare Control
// record key, and by swallowing it turn the paste into a plain "v". The sender
// announces each sequence just before faking it; each tap passes announced events on
// untouched. Announcements older than a second are forgotten, so a tap that never saw
// them does not mistake the user's keys for them later. Thread-safe.
class X11SyntheticKeys {
public:
    // (X keycode, pressed), in the order they will be faked.
    using KeyEvent = std::pair<std::uint8_t, bool>;
    static void announce(const std::vector<KeyEvent>& events);

    // One per tap: remembers which announcements that tap has already matched.
    class Reader {
    public:
        // True when an announced event this reader has not met yet is this one; the
        // announcements before it are passed over.
        bool isSynthetic(std::uint8_t keycode, bool press);

    private:
        std::uint64_t m_seen = 0;
    };
};

} // namespace quorvik
