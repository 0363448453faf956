#include "Views/Components/KeyboardGlyphDescriptor.h"

namespace quorvik {

std::optional<KeyboardGlyphDescriptor> KeyboardGlyphDescriptor::forLabel(const QString& label)
{
    struct Row {
        const char* token;
        const char* systemName;
        const char* spoken;
    };
    static constexpr Row rows[] = {
        { "Left", "arrow.left", "Left Arrow" },
        { "Right", "arrow.right", "Right Arrow" },
        { "Up", "arrow.up", "Up Arrow" },
        { "Down", "arrow.down", "Down Arrow" },
    };
    for (const Row& row : rows)
        if (label == QLatin1String(row.token))
            return KeyboardGlyphDescriptor { QString::fromLatin1(row.systemName), QString::fromLatin1(row.spoken) };
    return std::nullopt;
}

} // namespace quorvik
