/*
 * Picks the symbol, title, button text and message of the empty dictionary list by kind. Each
 * function tests for noMatches alone, so any other kind gets the texts of a dictionary without
 * words.
 */
#include "Views/Screens/Dictionary/DictionaryEmptyState.h"

#include "Config/AppConstants.h"

namespace quorvik::DictionaryEmptyState {

QString glyph(Kind kind)
{
    return kind == Kind::noMatches ? QStringLiteral("magnifyingglass") : QStringLiteral("character.book.closed");
}

QString title(Kind kind)
{
    return kind == Kind::noMatches ? QStringLiteral("No words match that")
                                   : QStringLiteral("Nothing in your dictionary yet");
}

QString actionTitle(Kind kind)
{
    return kind == Kind::noMatches ? QStringLiteral("Clear search") : QStringLiteral("Add your first word");
}

QString message(Kind kind, const QString& query, bool learnsFromEdits)
{
    // Returns early, so learnsFromEdits has no effect on a search. The query is trimmed for
    // display: " foo " appears as foo in quotes.
    if (kind == Kind::noMatches)
        return QStringLiteral("Nothing matches \u201C") + query.trimmed() + QStringLiteral("\u201D.");
    QString text = QStringLiteral("Add the names, jargon, and acronyms you dictate often. ") + AppConstants::appName()
        + QStringLiteral(" sends them along with every recording, so they come back spelled the way you write them "
                         "\u2014 and a word with a replacement gets corrected on the way through.");
    // Opens with a space because it continues the paragraph above.
    if (learnsFromEdits)
        text += QStringLiteral(" It also learns names and terms when you correct them.");
    return text;
}

} // namespace quorvik::DictionaryEmptyState
