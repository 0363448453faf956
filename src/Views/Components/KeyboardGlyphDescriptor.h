#pragma once

#include <QString>

#include <optional>

namespace quorvik {

// The symbol form of a key token: the symbol drawn in its place and the name it is
// spoken by. Only the arrow keys have one; every other token (the modifiers, "Space",
// "Return", the letters) is shown as written, since that is how a Linux desktop names
// its keys.
struct KeyboardGlyphDescriptor {
    QString systemName;
    QString accessibilityLabel;

    static std::optional<KeyboardGlyphDescriptor> forLabel(const QString& label);

    bool operator==(const KeyboardGlyphDescriptor&) const = default;
};

} // namespace quorvik
