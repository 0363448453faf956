/*
 * Defines two orders over terms, both resting on a locale-aware comparison that ignores case.
 * precedes puts favorites first and sorts by text within each group. wirePrecedes ranks favorites,
 * then manual terms, then the rest.
 */
#include "Vocabulary/VocabularyOrder.h"

#include <QCollator>
#include <QLocale>

namespace quorvik::VocabularyOrder {

namespace {

// The favorite test comes first, so a starred learned term ranks 0, not 2.
int wireRank(const VocabularyTerm& term)
{
    if (term.isFavorite)
        return 0;
    return term.source == VocabularyTermSource::manual ? 1 : 2;
}

// By term; on the same text the older first.
bool byTermThenOlder(const VocabularyTerm& a, const VocabularyTerm& b)
{
    const int c = compareTerms(a.term, b.term);
    if (c != 0)
        return c < 0;
    return a.createdAt < b.createdAt;
}

} // namespace

int compareTerms(const QString& a, const QString& b)
{
    // A collator per thread, rebuilt when the default locale changes.
    thread_local QLocale locale;
    thread_local QCollator collator = [] {
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // Rebuilding the collator resets its options, so case-insensitivity has to be set again.
    if (QLocale() != locale) {
        locale = QLocale();
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    const int c = collator.compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool precedes(const VocabularyTerm& a, const VocabularyTerm& b)
{
    if (a.isFavorite != b.isFavorite)
        return a.isFavorite;
    return byTermThenOlder(a, b);
}

bool wirePrecedes(const VocabularyTerm& a, const VocabularyTerm& b)
{
    const int ra = wireRank(a);
    const int rb = wireRank(b);
    if (ra != rb)
        return ra < rb;
    // Rank 2 runs newest first: a term from May precedes one from March whatever their texts.
    // Equal times fall back to the text.
    if (ra == 2 && a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    return byTermThenOlder(a, b);
}

} // namespace quorvik::VocabularyOrder
