#include "Integrity/TranscriptTokenGuards.h"

#include "Integrity/TranscriptGateTokens.h"
#include "Integrity/UnicodeScalars.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace quorvik::TranscriptEditAlignment {

namespace {

const QSet<QString>& negations()
{
    static const QSet<QString> set = {
        QStringLiteral("not"),
        QStringLiteral("no"),
        QStringLiteral("never"),
        QStringLiteral("nor"),
        QStringLiteral("cannot"),
        QStringLiteral("without"),
        QStringLiteral("dont"),
        QStringLiteral("cant"),
        QStringLiteral("wont"),
        QStringLiteral("isnt"),
        QStringLiteral("didnt"),
        QStringLiteral("doesnt"),
        QStringLiteral("shouldnt"),
        QStringLiteral("wouldnt"),
        QStringLiteral("couldnt"),
        QStringLiteral("arent"),
        QStringLiteral("wasnt"),
        QStringLiteral("werent"),
        QStringLiteral("hasnt"),
        QStringLiteral("havent"),
        QStringLiteral("hadnt"),
    };
    return set;
}

} // namespace

// The last character, not just the last code unit: a letter that a preceding
// prepend mark pulls into its cluster is not a plain n.
bool endsWithLetterN(const QString& token)
{
    if (!token.endsWith(u'n'))
        return false;
    if (token.size() == 1)
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, token);
    finder.setPosition(token.size() - 1);
    return finder.isAtBoundary();
}

bool isNumberScalar(char32_t scalar)
{
    return UnicodeScalars::isNumber(scalar);
}

bool isGuardedAlone(const QString& token)
{
    if (token.isEmpty())
        return false;
    if (negations().contains(token))
        return true;
    // A number scalar, or one that is no word scalar at all: together, anything but a
    // letter or a mark. One walk decides both.
    return UnicodeScalars::any(
        token, [](char32_t c) { return (UnicodeScalars::categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK)) == 0; });
}

bool isGuarded(const QString& token, const QString* before, const QString* after)
{
    if (TranscriptIntegrity::isSingleLetter(token, u't') && before && endsWithLetterN(*before))
        return true;
    if (after && TranscriptIntegrity::isSingleLetter(*after, u't') && endsWithLetterN(token))
        return true;
    if (TranscriptIntegrity::isClockSuffix(token) && before && TranscriptIntegrity::isAllDigits(*before))
        return true;
    return isGuardedAlone(token);
}

bool isGuarded(const QStringList& tokens, qsizetype index)
{
    return isGuarded(tokens[index], index > 0 ? &tokens[index - 1] : nullptr,
        index + 1 < tokens.size() ? &tokens[index + 1] : nullptr);
}

} // namespace quorvik::TranscriptEditAlignment
