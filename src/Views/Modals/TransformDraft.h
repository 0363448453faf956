#pragma once

#include <QString>

namespace quorvik {

// What the transform editor hands back on save: the trimmed name, description and
// prompt, and the glyph's symbol name as it was.
struct TransformDraft {
    QString name;
    QString description;
    QString prompt;
    QString glyph;

    bool operator==(const TransformDraft&) const = default;
};

} // namespace quorvik
