/*
 * Builds the capped keyterm list by sorting a copy, then filtering and removing duplicates in one
 * pass.
 */
#include "Vocabulary/VocabularyWire.h"

#include "Utilities/TextUnits.h"
#include "Vocabulary/VocabularyOrder.h"

#include <QSet>

#include <algorithm>

namespace quorvik::VocabularyWire {

QStringList keyterms(const QList<VocabularyTerm>& terms)
{
    QList<VocabularyTerm> sorted = terms;
    // Entries that compare equal keep their input order, which settles which duplicate survives.
    std::stable_sort(sorted.begin(), sorted.end(), VocabularyOrder::wirePrecedes);

    QStringList result;
    QSet<QString> seen;
    for (const VocabularyTerm& term : std::as_const(sorted)) {
        const QString text = TextUnits::trimWhitespaceAndNewlines(term.wireForm());
        // The grapheme count only matters near the limit; most terms are far shorter.
        if (text.isEmpty() || (text.size() > maxKeytermLength && TextUnits::graphemeCount(text) > maxKeytermLength))
            continue;
        // Lower case is for comparison only; the list keeps the original capitals.
        const QString key = text.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(text);
        // Reached only after an accepted term, so skipped ones use up no place.
        if (result.size() == maxKeyterms)
            break;
    }
    return result;
}

} // namespace quorvik::VocabularyWire
