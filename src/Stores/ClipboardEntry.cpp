/*
 * Gives an entry's text for display, with a fixed phrase when it is blank, and makes edited copies
 * that leave the original unchanged.
 */
#include "Stores/ClipboardEntry.h"

#include "Utilities/TextUnits.h"

namespace quorvik {

QString ClipboardEntry::displayText() const
{
    if (TextUnits::trimWhitespaceAndNewlines(text).isEmpty())
        return QStringLiteral("No transcription");
    return text;
}

ClipboardEntry ClipboardEntry::editedTo(QString newText) const
{
    ClipboardEntry copy = *this;
    copy.text = std::move(newText);
    copy.userEdited = true;
    return copy;
}

} // namespace quorvik
