#include "Stores/ClipboardEntry.h"

#include "Utilities/TextUnits.h"

namespace quorvik {

QString ClipboardEntry::displayText() const
{
    if (TextUnits::trimWhitespaceAndNewlines(text).isEmpty())
        return QStringLiteral("No transcription");
    return text;
}

ClipboardEntry ClipboardEntry::withText(QString newText) const
{
    ClipboardEntry copy = *this;
    copy.text = std::move(newText);
    return copy;
}

} // namespace quorvik
