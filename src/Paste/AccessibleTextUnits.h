#pragma once

#include <QString>

namespace quorvik {

// Offsets into a field's text as a toolkit counts them, and as the program does
// (UTF-16 code units). The accessibility bus means characters (code points); some
// toolkits send UTF-16 units instead. Which one a field uses shows in its reported
// character count against its text; a text without characters beyond the basic
// plane reads the same either way.
class AccessibleTextUnits {
public:
    // `reportedCount` is the field's own character count for `text`.
    AccessibleTextUnits(const QString& text, qint64 reportedCount);

    bool toolkitCountsUtf16() const { return m_utf16; }
    // A toolkit offset as UTF-16 units, clamped to the text.
    qint64 toUtf16(qint64 offset) const;
    // A UTF-16 offset as the toolkit counts; an offset inside a surrogate pair moves
    // to the character's start.
    qint64 fromUtf16(qint64 offset) const;

private:
    QString m_text;
    bool m_utf16 = false;
};

} // namespace quorvik
