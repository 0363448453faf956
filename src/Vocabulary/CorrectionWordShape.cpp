/*
 * Answers questions about how words are spelt and how alike two spellings are, working on whole
 * characters instead of code units. The capital test looks at runs of letters and numbers, so
 * punctuation inside a word starts afresh. To compare two phrases, skeleton flattens each token
 * list into one string and similarity turns the edit distance between the strings into a ratio.
 * Two word sets are built on first use and only read afterwards; nothing else is kept between
 * calls.
 */
#include "Vocabulary/CorrectionWordShape.h"

#include "Vocabulary/CorrectionCharacters.h"

#include <algorithm>
#include <vector>

namespace quorvik::CorrectionWordShape {

namespace cc = CorrectionCharacters;

const QSet<QString>& acronymStoplist()
{
    // Held in capitals and matched exactly, which suits isAcronymShaped: by then it has ruled out
    // words with lower-case letters.
    static const QSet<QString> words { QStringLiteral("OK"), QStringLiteral("AM"), QStringLiteral("PM") };
    return words;
}

const QSet<QString>& calendarWords()
{
    // The entries are lower case, so a caller has to fold a word before looking it up.
    static const QSet<QString> words = [] {
        QSet<QString> out;
        for (const char* w : { "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday", "mon",
                 "tue", "tues", "wed", "thu", "thur", "thurs", "fri", "sat", "sun", "january", "february", "march",
                 "april", "june", "july", "august", "september", "october", "november", "december", "jan", "feb", "mar",
                 "apr", "jun", "jul", "aug", "sep", "sept", "oct", "nov", "dec" })
            out.insert(QString::fromLatin1(w));
        return out;
    }();
    return words;
}

namespace {

// The maximal runs of letters and numbers.
QList<QStringList> segments(const QString& text)
{
    QList<QStringList> out;
    QStringList current;
    for (const QString& c : cc::characters(text)) {
        if (cc::isLetterOrNumber(c)) {
            current << c;
        } else if (!current.isEmpty()) {
            // Only filled runs are stored, and hasInternalCapital relies on that when it steps
            // past the first character. "e-Mail" gives "e" and "Mail".
            out << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

qsizetype editDistance(const QStringList& a, const QStringList& b)
{
    if (a.isEmpty())
        return b.size();
    if (b.isEmpty())
        return a.size();
    QStringList keysB;
    for (const QString& c : b)
        keysB << cc::composed(c);
    // Two rows are enough, because a cell needs only the row above and the cell to its left.
    std::vector<qsizetype> previous(std::size_t(b.size() + 1));
    std::vector<qsizetype> current(previous.size());
    // Row 0 is the cost of building the first j characters of b from nothing.
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        const QString key = cc::composed(a[i - 1]);
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype substitution = previous[std::size_t(j - 1)] + (key == keysB[j - 1] ? 0 : 1);
            current[std::size_t(j)]
                = std::min({ previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1, substitution });
        }
        // The finished row becomes `previous` and the old one is overwritten in the next round,
        // which is why the result is read from `previous`.
        std::swap(previous, current);
    }
    return previous[std::size_t(b.size())];
}

} // namespace

bool hasInternalCapital(const QString& word)
{
    for (const QStringList& segment : segments(word)) {
        const bool hasLower
            = std::any_of(segment.cbegin(), segment.cend(), [](const QString& c) { return cc::isLowercase(c); });
        // The first character is skipped, so "Paris" has no inner capital while "iPhone" does.
        // "NASA" fails for want of a lower-case letter, and "e-Mail" because its capital opens a
        // segment.
        const bool laterUpper
            = std::any_of(segment.cbegin() + 1, segment.cend(), [](const QString& c) { return cc::isUppercase(c); });
        if (hasLower && laterUpper)
            return true;
    }
    return false;
}

bool isAcronymShaped(const QString& word)
{
    const QStringList characters = cc::characters(word);
    qsizetype letters = 0;
    for (const QString& c : characters)
        if (cc::isLetter(c))
            ++letters;
    if (letters < 2)
        return false;
    for (const QString& c : characters)
        if (cc::isNumber(c))
            return false;
    // Signs are passed over, so "AT&T" qualifies; a letter from a script without case does not
    // count as a capital and fails the word.
    for (const QString& c : characters)
        if (cc::isLetter(c) && !cc::isUppercase(c))
            return false;
    return !acronymStoplist().contains(word);
}

bool looksPrivate(const CorrectionAlignment::Token& token)
{
    // The raw piece is searched because trimming can remove the marker: the word of "@bob" is just
    // "bob".
    const QString lower = token.raw.toLower();
    for (const QString& marker : { QStringLiteral("@"), QStringLiteral("://"), QStringLiteral("www."),
             QStringLiteral("/"), QStringLiteral("\\") })
        if (lower.contains(marker))
            return true;
    const QStringList characters = cc::characters(token.word);
    if (characters.size() > 40)
        return true;
    const auto digits
        = std::count_if(characters.cbegin(), characters.cend(), [](const QString& c) { return cc::isNumber(c); });
    // True when numbers make up more than half of the word: "a123" gives 4 < 6 and is private,
    // "ab12" gives 4 < 4 and is not.
    return characters.size() < 2 * digits;
}

QString skeleton(const QList<CorrectionAlignment::Token>& tokens)
{
    QString joined;
    // Joining without a separator makes word breaks irrelevant: "chat gpt" and "ChatGPT" both end
    // up as "chatgpt".
    for (const CorrectionAlignment::Token& t : tokens)
        joined += t.word;
    QString out;
    for (const QString& c : cc::characters(joined.toLower()))
        if (cc::isLetterOrNumber(c))
            out += c;
    return out;
}

double similarity(const QString& a, const QString& b)
{
    const QStringList ca = cc::characters(a);
    const QStringList cb = cc::characters(b);
    const qsizetype longer = std::max(ca.size(), cb.size());
    // Two empty strings count as equal, which also avoids dividing by zero.
    if (longer == 0)
        return 1.0;
    // The distance cannot exceed the longer length, so the result stays between 0 and 1. "kat" and
    // "cat" differ in one of three characters and score about 0.67; "cat" and "dog" score 0.
    return 1.0 - double(editDistance(ca, cb)) / double(longer);
}

bool isStretched(const QString& word)
{
    // Lower-casing first lets a run of mixed case count, as in "Sssh". Three in a row are needed,
    // so "good" is not stretched, and numbers are exempt, so neither is "1000".
    const QStringList characters = cc::characters(word.toLower());
    for (qsizetype i = 2; i < characters.size(); ++i)
        if (cc::isLetter(characters[i]) && cc::same(characters[i], characters[i - 1])
            && cc::same(characters[i], characters[i - 2]))
            return true;
    return false;
}

bool isLetterLedAlphanumeric(const QString& word)
{
    const QStringList characters = cc::characters(word);
    if (characters.isEmpty() || !cc::isLetter(characters.first()))
        return false;
    // The first character is known to be a letter here, so "x2" passes where "2x" has already been
    // refused.
    return std::any_of(characters.cbegin(), characters.cend(), [](const QString& c) { return cc::isNumber(c); });
}

QString lettersOnly(const QString& text)
{
    QString out;
    for (const QString& c : cc::characters(text))
        if (cc::isLetter(c))
            out += c;
    return out;
}

QString capitalized(const QString& text)
{
    // Lower-casing the whole text first turns "NASA" into "Nasa".
    const QString lower = text.toLower();
    const QStringList characters = cc::characters(lower);
    if (characters.isEmpty())
        return lower;
    // The rest is cut from `lower` at the first character's own size there. Case changes can alter
    // the length of a string, so neither `text` nor the upper-cased character would give a
    // reliable offset.
    return characters.first().toUpper() + lower.mid(characters.first().size());
}

} // namespace quorvik::CorrectionWordShape
