#pragma once

#include "Hotkeys/GlobalHotkeyError.h"
#include "Hotkeys/KeyEventTap.h"

#include <QList>

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>

namespace quorvik {

// System-wide hotkeys: a key with a set of modifiers, registered under a number, whose
// presses and releases are reported with that number on the main thread, whichever
// application has the focus. Each registration succeeds or fails on its own.
class GlobalHotkeys {
public:
    // One registration; 0 is never handed out.
    using Ref = std::uint64_t;
    // The registered number and whether the key went down (false: released).
    using Handler = std::function<void(std::uint32_t id, bool pressed)>;

    virtual ~GlobalHotkeys() = default;

    // Set once by the owner; called on the main thread. Holding a key gives one press
    // and, when it is let go, one release.
    virtual void setHandler(Handler handler) = 0;

    // `modifiers` is a binding mask without the fn flag (Command 0x100, Shift 0x200,
    // Option 0x800, Control 0x1000). Caps Lock and Num Lock never matter. The same
    // combination may be registered more than once; it stays held until its last
    // registration goes, and a press is reported for its oldest registration.
    [[nodiscard]] virtual tl::expected<Ref, GlobalHotkeyError> registerHotkey(
        std::uint32_t id, std::uint16_t keyCode, std::uint32_t modifiers)
        = 0;
    // Unknown or already released refs are ignored.
    virtual void unregisterHotkey(Ref ref) = 0;

    // The keys the program's own key listeners hold (their grabs, in the tap's terms).
    // A registration these overlap is refused as `reserved`, since the display could
    // not tell the two apart; registrations already made are not revisited. The
    // program's own copy and paste keystrokes (Ctrl+C, Ctrl+V, with Shift too) are
    // always reserved.
    virtual void setReservedKeys(QList<KeyEventTap::Grab> grabs) = 0;
};

} // namespace quorvik
