#pragma once

#include "Vocabulary/VocabularyTerm.h"

namespace quorvik {

// The two orders of the dictionary. Terms compare case-insensitively by the rules of
// the user's current locale.
namespace VocabularyOrder {

// As the screens list them: favourites first, then by term, then the older first.
bool precedes(const VocabularyTerm& a, const VocabularyTerm& b);
// As the keyterms go out: favourites, then manual terms, each by term (older first on
// a tie), then learned terms newest first (by term on equal instants).
bool wirePrecedes(const VocabularyTerm& a, const VocabularyTerm& b);

// Three-way, case-insensitive, locale-aware comparison of two term texts.
int compareTerms(const QString& a, const QString& b);

} // namespace VocabularyOrder
} // namespace quorvik
