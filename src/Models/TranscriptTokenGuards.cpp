/*
 * Decides which tokens carry meaning that an edit must not alter: negations, numbers, "am" or "pm"
 * after digits, and tokens containing symbols. isGuarded looks at the token and its direct
 * neighbours, so the same word can be guarded in one place and free in another, and it needs the
 * whole list with a valid index.
 */
#include "Models/TranscriptTokenGuards.h"

#include "Models/TranscriptGateTokens.h"
#include "Utilities/UnicodeScalars.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace quorvik::TranscriptEditAlignment {

namespace {

const QSet<QString>& negations()
{
    static const QSet<QString> set = {
        QStringLiteral("not"),     QStringLiteral("no"),      QStringLiteral("never"),   QStringLiteral("nor"),
        QStringLiteral("cannot"),  QStringLiteral("without"), QStringLiteral("dont"),    QStringLiteral("cant"),
        QStringLiteral("wont"),    QStringLiteral("isnt"),    QStringLiteral("didnt"),   QStringLiteral("doesnt"),
        QStringLiteral("shouldnt"), QStringLiteral("wouldnt"), QStringLiteral("couldnt"), QStringLiteral("arent"),
        QStringLiteral("wasnt"),   QStringLiteral("werent"),  QStringLiteral("hasnt"),   QStringLiteral("havent"),
        QStringLiteral("hadnt"),
    };
    return set;
}

// Whether the token's last character (not just its last code unit) is "n": a
// letter that a preceding prepend mark pulls into its cluster is not a plain n.
bool endsWithLetterN(const QString& token)
{
    if (!token.endsWith(u'n'))
        return false;
    if (token.size() == 1)
        return true;
    // The "n" counts only if a character boundary lies right before it; otherwise it is part of a
    // longer cluster.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, token);
    finder.setPosition(token.size() - 1);
    return finder.isAtBoundary();
}

bool isWordScalar(char32_t scalar)
{
    return UnicodeScalars::isLetterMarkOrNumber(scalar);
}

} // namespace

bool isNumberScalar(char32_t scalar)
{
    return UnicodeScalars::isNumber(scalar);
}

bool isGuarded(const QStringList& tokens, qsizetype index)
{
    const QString& token = tokens[index];
    if (token.isEmpty())
        return false;
    if (negations().contains(token))
        return true;
    // A negation split into "don" and "t" is guarded in both halves: "t" finds it by looking back,
    // "don" by looking ahead in the next test. Without both, an edit could change one half and
    // reverse the meaning.
    if (token == u"t" && index > 0 && endsWithLetterN(tokens[index - 1]))
        return true;
    if (index + 1 < tokens.size() && tokens[index + 1] == u"t" && endsWithLetterN(token))
        return true;
    // In "5 pm" the "pm" is guarded by the digits before it; elsewhere "am" stays an ordinary
    // word, as in "i am".
    if ((token == u"am" || token == u"pm") && index > 0 && TranscriptIntegrity::isAllDigits(tokens[index - 1]))
        return true;
    if (UnicodeScalars::any(token, isNumberScalar))
        return true;
    // One scalar that is no letter, mark or number is enough, so "c++" is guarded as a whole.
    return UnicodeScalars::any(token, [](char32_t c) { return !isWordScalar(c); });
}

} // namespace quorvik::TranscriptEditAlignment
