#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quorvik {

// The user's current keyboard layout, as far as naming keys goes. Key codes are the
// program's own (position-based) key codes that bindings store.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The text the key types with no modifier held, in the layout that is active now.
    // Nothing when no layout is known at all; an empty text when the layout gives the
    // key no printable character.
    virtual std::optional<QString> characterForKey(std::uint16_t keyCode) const = 0;

    // The layout that key names follow; none until the program installs one.
    static std::shared_ptr<const KeyboardLayout> current();
    static void setCurrent(std::shared_ptr<const KeyboardLayout> layout);
};

} // namespace quorvik
