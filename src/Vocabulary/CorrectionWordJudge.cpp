/*
 * Judges single words by joining tests of their shape with answers from isKnownWord. isSpecial and
 * isProperNounOnly settle what they can from the spelling and consult the predicate last, with
 * isKnown widening the question to other case forms. lookupForms names those spellings in advance,
 * so a change to what the tests ask has to be matched there.
 */
#include "Vocabulary/CorrectionWordJudge.h"

#include "Vocabulary/CorrectionCharacters.h"
#include "Vocabulary/CorrectionWordShape.h"

#include <QStringList>

#include <algorithm>

namespace quorvik {

namespace cc = CorrectionCharacters;

bool CorrectionWordJudge::isKnown(const QString& word) const
{
    if (isKnownWord(word))
        return true;
    const QString lower = word.toLower();
    if (!cc::same(lower, word) && isKnownWord(lower))
        return true;
    const QString cap = CorrectionWordShape::capitalized(word);
    return !cc::same(cap, word) && isKnownWord(cap);
}

bool CorrectionWordJudge::isSpecial(const QString& word) const
{
    // Dotted initials (U.S, e.g, a.m) are abbreviations, not terms.
    const QStringList pieces = word.split(QLatin1Char('.'));
    // Two pieces are the minimum, or a lone letter would count as initials. "Node.js" goes on to
    // the tests below because its pieces are longer than one letter.
    if (pieces.size() >= 2 && std::all_of(pieces.cbegin(), pieces.cend(), [](const QString& p) {
            return cc::count(p) == 1 && cc::isLetter(p);
        }))
        return false;
    const QStringList characters = cc::characters(word);
    // With a number present the shape alone decides and the predicate is not asked: "GPT4" passes,
    // "4th" does not.
    if (std::any_of(characters.cbegin(), characters.cend(), [](const QString& c) { return cc::isNumber(c); }))
        return CorrectionWordShape::isLetterLedAlphanumeric(word);
    if (CorrectionWordShape::hasInternalCapital(word))
        return true;
    const bool allUpper = std::all_of(characters.cbegin(), characters.cend(),
        [](const QString& c) { return !cc::isLetter(c) || cc::isUppercase(c); });
    if (allUpper) {
        if (!CorrectionWordShape::isAcronymShaped(word))
            return false;
        // A known word typed in capitals is no acronym: "STOP" is looked up as "stop". Signs are
        // left out, so "AT&T" is looked up as "att".
        return !isKnownWord(CorrectionWordShape::lettersOnly(word).toLower());
    }
    return !isKnown(word);
}

bool CorrectionWordJudge::isProperNounOnly(const QString& word) const
{
    const QStringList characters = cc::characters(word);
    if (characters.isEmpty() || !cc::isUppercase(characters.first()))
        return false;
    if (!std::all_of(characters.cbegin(), characters.cend(), [](const QString& c) { return cc::isLetter(c); }))
        return false;
    if (std::any_of(characters.cbegin() + 1, characters.cend(), [](const QString& c) { return cc::isUppercase(c); }))
        return false;
    // Only the lower case is asked about. If "Paris" is known but "paris" is not, isSpecial
    // refuses the word and this test accepts it.
    return !isKnownWord(word.toLower());
}

QSet<QString> CorrectionWordJudge::lookupForms(const QString& word)
{
    if (CorrectionWordShape::isStretched(word))
        return {};
    QSet<QString> out;
    // The first three forms serve isKnown, the last the acronym test. Equal forms merge, so "stop"
    // yields just "stop" and "Stop"; "42" has no letters, and its empty last form is skipped.
    for (const QString& form : { word, word.toLower(), CorrectionWordShape::capitalized(word),
             CorrectionWordShape::lettersOnly(word).toLower() })
        if (!form.isEmpty())
            out.insert(cc::composed(form));
    return out;
}

} // namespace quorvik
