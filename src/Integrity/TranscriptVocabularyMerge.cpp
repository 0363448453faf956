/*
 * Finds the runs of neighbouring raw tokens that spell a dictionary term once joined. From each
 * start a run grows by one token at a time, and a table of term prefixes ends it as soon as no
 * term can follow. Overlapping runs are all reported, with no choice made between them. The
 * shorter overload works out the guard flags and hands over to the other, which does the search.
 */
#include "Integrity/TranscriptVocabularyMerge.h"

#include "Integrity/TranscriptGateTokens.h"
#include "Integrity/TranscriptTokenGuards.h"
#include "Integrity/UnicodeScalars.h"

#include <algorithm>

namespace quorvik::TranscriptEditAlignment {

namespace {
constexpr qsizetype kLongestMergedRun = 4; // parts of one split term
} // namespace

std::vector<VocabularyMerge> vocabularyMerges(const StringInterner& strings, const std::vector<int>& tokens,
    const QList<bool>& rawSpaceBefore, const QSet<int>& terms)
{
    const auto n = static_cast<qsizetype>(tokens.size());
    if (n == 0 || terms.isEmpty())
        return {};
    std::vector<bool> guarded(tokens.size());
    for (qsizetype k = 0; k < n; ++k)
        guarded[k] = isGuarded(strings.string(tokens[k]), k > 0 ? &strings.string(tokens[k - 1]) : nullptr,
            k + 1 < n ? &strings.string(tokens[k + 1]) : nullptr);
    return vocabularyMerges(strings, tokens, rawSpaceBefore, terms, guarded);
}

// guarded must hold one flag for each token, in the same order.
std::vector<VocabularyMerge> vocabularyMerges(const StringInterner& strings, const std::vector<int>& tokens,
    const QList<bool>& rawSpaceBefore, const QSet<int>& terms, const std::vector<bool>& guarded)
{
    const auto n = static_cast<qsizetype>(tokens.size());
    std::vector<VocabularyMerge> result;
    if (n == 0 || terms.isEmpty())
        return result;
    const auto token = [&](qsizetype k) -> const QString& { return strings.string(tokens[k]); };

    // Decided once per token: each one is looked at by up to four runs.
    std::vector<bool> mergeable(n);
    // A guarded token may still take part if it holds a number: "not" and "%" stay out, while "3"
    // can become part of "route3".
    for (qsizetype k = 0; k < n; ++k)
        mergeable[k] = !guarded[k] || UnicodeScalars::any(token(k), isNumberScalar);
    const auto mergeablePart = [&](qsizetype k) { return mergeable[k]; };
    // A run whose joined form begins no term can spell none, and neither can any
    // longer run from the same start: every prefix of every term, looked up before
    // a joined form is built.
    StringInterner prefixes;
    for (int term : terms) {
        const QString& text = strings.string(term);
        // Proper prefixes only: a whole term is entered just when a longer term begins with it, so
        // the search stops at a finished term that nothing extends.
        for (qsizetype length = 1; length < text.size(); ++length)
            prefixes.intern(QStringView(text).left(length));
    }
    const auto endsWithNumber
        = [](const QString& t) { return !t.isEmpty() && isNumberScalar(UnicodeScalars::last(t)); };
    const auto startsWithNumber
        = [](const QString& t) { return !t.isEmpty() && isNumberScalar(UnicodeScalars::first(t)); };
    // Looks past further digit tokens for am or pm. In "route 3 30 pm" the 3 is followed by 30 and
    // then pm, so "route3" is not reported as a merge.
    const auto isClockDigits = [&](qsizetype k) {
        if (!TranscriptIntegrity::isAllDigits(token(k)))
            return false;
        qsizetype next = k + 1;
        while (next < n && TranscriptIntegrity::isAllDigits(token(next)))
            ++next;
        return next < n && TranscriptIntegrity::isClockSuffix(token(next));
    };

    QString joined;
    for (qsizetype s = 0; s < n; ++s) {
        if (!mergeablePart(s))
            continue;
        if (!prefixes.contains(token(s)))
            continue;
        joined = token(s);
        for (qsizetype length = 2; length <= kLongestMergedRun; ++length) {
            const qsizetype e = s + length - 1;
            // The length test comes first because it keeps e inside the list for the tests after
            // it. A missing whitespace flag counts as no whitespace and ends the run.
            if (s + length > n || !mergeablePart(e) || !rawSpaceBefore.value(e, false))
                break;
            // Joining "20" and "5" would read as 205, a number nobody said; "5" and "g" may still
            // join.
            if (endsWithNumber(token(e - 1)) && startsWithNumber(token(e)))
                break;
            joined += token(e);
            // Looked up without being added: a joined form missing from the table cannot be a
            // term, as the terms are ids of that table.
            const int term = strings.find(QStringView(joined));
            if (term >= 0 && terms.contains(term) && !isClockDigits(e))
                result.push_back({ s, length, term });
            if (!prefixes.contains(QStringView(joined)))
                break;
        }
    }
    return result;
}

} // namespace quorvik::TranscriptEditAlignment
