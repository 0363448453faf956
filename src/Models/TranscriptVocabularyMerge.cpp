#include "Models/TranscriptVocabularyMerge.h"

#include "Models/TranscriptGateTokens.h"
#include "Models/TranscriptTokenGuards.h"
#include "Utilities/UnicodeScalars.h"

#include <algorithm>
#include <vector>

namespace quorvik::TranscriptEditAlignment {

namespace {
constexpr qsizetype kLongestRun = 4;
} // namespace

QList<QList<VocabularyMerge>> vocabularyMerges(const QStringList& tokens, const QList<bool>& rawSpaceBefore,
                                               const QSet<QString>& terms)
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
    // A run joined longer than every term can spell none of them, nor can a longer one.
    qsizetype longestTerm = 0;
    for (const QString& term : terms)
        longestTerm = std::max(longestTerm, term.size());
    const auto endsWithNumber = [](const QString& t) { return !t.isEmpty() && isNumberScalar(UnicodeScalars::last(t)); };
    const auto startsWithNumber = [](const QString& t) {
        return !t.isEmpty() && isNumberScalar(UnicodeScalars::first(t));
    };
    const auto isClockDigits = [&](qsizetype k) {
        if (!TranscriptIntegrity::isAllDigits(tokens[k]))
            return false;
        qsizetype next = k + 1;
        while (next < n && TranscriptIntegrity::isAllDigits(tokens[next]))
            ++next;
        return next < n && (tokens[next] == u"am" || tokens[next] == u"pm");
    };

    for (qsizetype s = 0; s < n; ++s) {
        if (!mergeablePart(s))
            continue;
        if (tokens[s].size() >= longestTerm)
            continue;
        QString joined = tokens[s];
        for (qsizetype length = 2; length <= kLongestRun; ++length) {
            const qsizetype e = s + length - 1;
            if (s + length > n || !mergeablePart(e) || !rawSpaceBefore.value(e, false))
                break;
            if (endsWithNumber(tokens[e - 1]) && startsWithNumber(tokens[e]))
                break;
            if (joined.size() + tokens[e].size() > longestTerm)
                break;
            joined += tokens[e];
            if (terms.contains(joined) && !isClockDigits(e))
                result[s].append({length, joined});
        }
    }
    return result;
}

} // namespace quorvik::TranscriptEditAlignment
