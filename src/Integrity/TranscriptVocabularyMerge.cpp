#include "Integrity/TranscriptVocabularyMerge.h"

#include "Integrity/StringInterner.h"
#include "Integrity/TranscriptGateTokens.h"
#include "Integrity/TranscriptTokenGuards.h"
#include "Integrity/UnicodeScalars.h"

#include <algorithm>
#include <vector>

namespace quorvik::TranscriptEditAlignment {

namespace {
constexpr qsizetype kLongestRun = 4;
} // namespace

QList<QList<VocabularyMerge>> vocabularyMerges(
    const QStringList& tokens, const QList<bool>& rawSpaceBefore, const QSet<QString>& terms)
{
    if (tokens.isEmpty() || terms.isEmpty())
        return QList<QList<VocabularyMerge>>(tokens.size());
    std::vector<bool> guarded(tokens.size());
    for (qsizetype k = 0; k < tokens.size(); ++k)
        guarded[k] = isGuarded(tokens, k);
    return vocabularyMerges(tokens, rawSpaceBefore, terms, guarded);
}

QList<QList<VocabularyMerge>> vocabularyMerges(const QStringList& tokens, const QList<bool>& rawSpaceBefore,
    const QSet<QString>& terms, const std::vector<bool>& guarded)
{
    const qsizetype n = tokens.size();
    QList<QList<VocabularyMerge>> result(n);
    if (n == 0 || terms.isEmpty())
        return result;

    // Decided once per token: each one is looked at by up to four runs.
    std::vector<bool> mergeable(n);
    for (qsizetype k = 0; k < n; ++k)
        mergeable[k] = !guarded[k] || UnicodeScalars::any(tokens[k], isNumberScalar);
    const auto mergeablePart = [&](qsizetype k) { return mergeable[k]; };
    // A run whose joined form begins no term can spell none, and neither can any
    // longer run from the same start: every prefix of every term, looked up before
    // a joined form is built.
    StringInterner prefixes;
    for (const QString& term : terms)
        for (qsizetype length = 1; length < term.size(); ++length)
            prefixes.intern(QStringView(term).left(length));
    const auto endsWithNumber
        = [](const QString& t) { return !t.isEmpty() && isNumberScalar(UnicodeScalars::last(t)); };
    const auto startsWithNumber
        = [](const QString& t) { return !t.isEmpty() && isNumberScalar(UnicodeScalars::first(t)); };
    const auto isClockDigits = [&](qsizetype k) {
        if (!TranscriptIntegrity::isAllDigits(tokens[k]))
            return false;
        qsizetype next = k + 1;
        while (next < n && TranscriptIntegrity::isAllDigits(tokens[next]))
            ++next;
        return next < n && TranscriptIntegrity::isClockSuffix(tokens[next]);
    };

    for (qsizetype s = 0; s < n; ++s) {
        if (!mergeablePart(s))
            continue;
        if (!prefixes.contains(tokens[s]))
            continue;
        QString joined = tokens[s];
        for (qsizetype length = 2; length <= kLongestRun; ++length) {
            const qsizetype e = s + length - 1;
            if (s + length > n || !mergeablePart(e) || !rawSpaceBefore.value(e, false))
                break;
            if (endsWithNumber(tokens[e - 1]) && startsWithNumber(tokens[e]))
                break;
            joined += tokens[e];
            if (terms.contains(joined) && !isClockDigits(e))
                result[s].append({ length, joined });
            if (!prefixes.contains(joined))
                break;
        }
    }
    return result;
}

} // namespace quorvik::TranscriptEditAlignment
