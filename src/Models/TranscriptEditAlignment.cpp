/*
 * Finds the cheapest way to turn the raw tokens into the cleaned ones and reports it as word edits
 * plus disfluency edits. cheapestEdit first interns the tokens as integers and precomputes, per
 * raw position, which fillers, vocabulary merges, repeats and restarts begin there. It then sweeps
 * a table whose cell (i, j) holds the lowest cost of turning the first i raw tokens into the first
 * j cleaned ones. Banded mode allows only matches and the removal or merging of raw tokens, within
 * a disfluency budget, and stores just the diagonals this can reach; full mode adds insertions,
 * substitutions and small word drops.
 */
#include "Models/TranscriptEditAlignment.h"

#include "Models/TranscriptTokenGuards.h"
#include "Models/TranscriptVocabularyMerge.h"
#include "Utilities/UnicodeScalars.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace quorvik::TranscriptEditAlignment {

namespace {

constexpr qsizetype kLongestRun = 4;       // restarts and repeated runs
constexpr qsizetype kLongestFragment = 4;  // scalars of a cut-off word start
// Marks a cell no path has reached. The sweep skips such cells before adding to their cost, since
// adding to the largest value would overflow.
constexpr std::int64_t kUnreached = std::numeric_limits<std::int64_t>::max();

// Tokens become small integers once, so that the sweep compares numbers, not strings.
class TokenIds {
public:
    int intern(const QString& token)
    {
        const auto it = m_ids.constFind(token);
        if (it != m_ids.cend())
            return *it;
        // Ids run from 0 without gaps in order of first appearance, which lets isFillerWord below
        // be a plain vector indexed by id.
        const int id = static_cast<int>(m_ids.size());
        m_ids.insert(token, id);
        return id;
    }
    // -1 for a token that occurs in no list: it can equal nothing.
    int find(const QString& token) const { return m_ids.value(token, -1); }

    std::vector<int> intern(const QStringList& tokens)
    {
        std::vector<int> out;
        out.reserve(tokens.size());
        for (const QString& token : tokens)
            out.push_back(intern(token));
        return out;
    }

private:
    QHash<QString, int> m_ids;
};

// Per raw position, a short list of values, stored flat.
struct PositionLists {
    std::vector<qsizetype> begin; // n + 1 offsets into values
    std::vector<int> values;

    // Position i owns the values from begin[i] up to begin[i + 1]: the lists {4}, {}, {2, 1} give
    // begin 0, 1, 1, 3. The closing offset must be pushed before the last position is read.
    const int* first(qsizetype i) const { return values.data() + begin[i]; }
    const int* last(qsizetype i) const { return values.data() + begin[i + 1]; }
};

bool rangesEqual(const std::vector<int>& a, qsizetype aFrom, const std::vector<int>& b, qsizetype bFrom,
                 qsizetype length)
{
    return std::equal(a.begin() + aFrom, a.begin() + aFrom + length, b.begin() + bFrom);
}

bool matchesAt(const std::vector<int>& tokens, const std::vector<int>& phrase, qsizetype at)
{
    // The bounds are tested first because rangesEqual checks none itself.
    const qsizetype length = static_cast<qsizetype>(phrase.size());
    return at >= 0 && at + length <= static_cast<qsizetype>(tokens.size())
           && rangesEqual(tokens, at, phrase, 0, length);
}

bool isRepetition(const std::vector<int>& tokens, qsizetype start, qsizetype length)
{
    return start + 2 * length <= static_cast<qsizetype>(tokens.size())
           && rangesEqual(tokens, start, tokens, start + length, length);
}

struct RawToken {
    int id = 0;
    bool guarded = false; // by the token rules alone
    char32_t firstScalar = 0;
    qsizetype scalarCount = 0;
};

// A span the speaker abandoned: it is followed by its own first word again (a
// restart), or it is one short token that begins like the next one (a fragment).
bool isRestartOrFragment(const std::vector<RawToken>& raw, qsizetype start, qsizetype length)
{
    // The span must leave a token after it, which both tests below read. In "i was i went" the
    // span "i was" is a restart, as "i" follows it; in "sto stop" the span "sto" is a fragment.
    // Only the first scalar is compared for a fragment, so "to" before "the" qualifies too.
    if (length < 1 || length > kLongestRun || start + length >= static_cast<qsizetype>(raw.size()))
        return false;
    // A guarded token is never given up as abandoned speech, so one of them anywhere in the span
    // rules it out.
    for (qsizetype k = start; k < start + length; ++k)
        if (raw[k].guarded)
            return false;
    if (raw[start + length].id == raw[start].id)
        return true;
    return length == 1 && raw[start].scalarCount <= kLongestFragment
           && raw[start].firstScalar == raw[start + 1].firstScalar;
}

} // namespace

const QSet<QString>& deletableArticles()
{
    static const QSet<QString> set = {QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("an")};
    return set;
}

bool tokensMatch(const QStringList& tokens, const QStringList& phrase, qsizetype at)
{
    // An empty phrase matches at every position from 0 to the end of the tokens.
    if (at < 0 || at + phrase.size() > tokens.size())
        return false;
    return std::equal(phrase.begin(), phrase.end(), tokens.begin() + at);
}

Outcome cheapestEdit(const QStringList& raw, const QStringList& cleaned, const QList<QStringList>& fillers,
                     const QSet<QString>& vocabularyGuard, const QSet<QString>& mergeTerms,
                     const QList<bool>& rawSpaceBefore, qint64 disfluencyBudget, bool banded,
                     const QList<bool>& cleanedListMarkers)
{
    const qsizetype n = raw.size();
    const qsizetype m = cleaned.size();

    TokenIds ids;
    const std::vector<int> r = ids.intern(raw);
    const std::vector<int> c = ids.intern(cleaned);
    std::vector<std::vector<int>> phrases;
    phrases.reserve(fillers.size());
    for (const QStringList& filler : fillers)
        phrases.push_back(ids.intern(filler));

    // Vocabulary runs: (length, term) pairs per raw position, flattened.
    PositionLists merges;
    {
        // The result is read at every raw position. A term that occurs in none of the interned
        // lists gets id -1 and so can never equal a cleaned token.
        const QList<QList<VocabularyMerge>> found = vocabularyMerges(raw, rawSpaceBefore, mergeTerms);
        merges.begin.reserve(n + 1);
        for (qsizetype i = 0; i < n; ++i) {
            merges.begin.push_back(static_cast<qsizetype>(merges.values.size()));
            for (const VocabularyMerge& merge : found[i]) {
                merges.values.push_back(static_cast<int>(merge.length));
                merges.values.push_back(ids.find(merge.term));
            }
        }
        merges.begin.push_back(static_cast<qsizetype>(merges.values.size()));
    }

    PositionLists fillerLengths;
    fillerLengths.begin.reserve(n + 1);
    for (qsizetype i = 0; i < n; ++i) {
        fillerLengths.begin.push_back(static_cast<qsizetype>(fillerLengths.values.size()));
        for (const std::vector<int>& phrase : phrases)
            if (matchesAt(r, phrase, i))
                fillerLengths.values.push_back(static_cast<int>(phrase.size()));
    }
    fillerLengths.begin.push_back(static_cast<qsizetype>(fillerLengths.values.size()));

    // Bit L set: a repeated run of L tokens starts here.
    std::vector<std::uint8_t> repeatFlags(n, 0);
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype length = 1; length <= kLongestRun; ++length)
            if (isRepetition(r, i, length))
                repeatFlags[i] |= static_cast<std::uint8_t>(1u << length);

    // Table shape.
    qint64 width = m + 1;
    if (banded) {
        // Counts the raw tokens that some free move could remove. Free moves on one path use
        // separate raw tokens, so their total removal cannot exceed this count, and the budget
        // covers the rest; the two together bound how far i can run ahead of j.
        std::vector<bool> removable(n, false);
        const auto mark = [&](qsizetype from, qsizetype to) {
            for (qsizetype k = from; k < to; ++k)
                removable[k] = true;
        };
        for (qsizetype i = 0; i < n; ++i) {
            for (const int* length = fillerLengths.first(i); length != fillerLengths.last(i); ++length)
                mark(i, i + *length);
            for (qsizetype length = 1; length <= kLongestRun; ++length)
                if (repeatFlags[i] & (1u << length))
                    mark(i, i + length);
            // A merge of three tokens into one term still yields one cleaned token, so only the
            // last two count as removable.
            for (const int* merge = merges.first(i); merge != merges.last(i); merge += 2)
                mark(i + 1, i + merge[0]);
        }
        const qint64 removableCount = std::count(removable.begin(), removable.end(), true);
        width = removableCount + disfluencyBudget + 1;
        qint64 bandCells = 0;
        // The size is checked, overflow included, before the table is allocated. A negative budget
        // can make the width zero or less, which passes this test and is caught by the next one.
        if (__builtin_mul_overflow(static_cast<qint64>(n) + 1, width, &bandCells) || bandCells > kBandTableCellLimit)
            return Outcome::tooLarge();
        if (width < 1)
            return Outcome::noAlignment();
    }

    std::vector<std::int64_t> costs(static_cast<std::size_t>((n + 1) * width), kUnreached);

    std::vector<RawToken> rawTokens(n);
    std::vector<bool> guardedRaw(n);
    for (qsizetype i = 0; i < n; ++i) {
        RawToken& token = rawTokens[i];
        token.id = r[i];
        token.guarded = isGuarded(raw, i);
        token.firstScalar = UnicodeScalars::first(raw[i]);
        token.scalarCount = UnicodeScalars::count(raw[i]);
        // Vocabulary words are protected from substitution and article drops only; the restart
        // test reads token.guarded, so they can still go as part of a restart.
        guardedRaw[i] = token.guarded || vocabularyGuard.contains(raw[i]);
    }
    std::vector<bool> isFillerWord;
    for (const std::vector<int>& phrase : phrases)
        for (int id : phrase) {
            if (id >= static_cast<int>(isFillerWord.size()))
                isFillerWord.resize(id + 1, false);
            isFillerWord[id] = true;
        }
    std::vector<bool> guardedCleaned(m);
    // These cleaned tokens may not be inserted or substituted in: guarded ones, and any word that
    // belongs to a filler phrase. They have to come from the raw text.
    for (qsizetype j = 0; j < m; ++j)
        guardedCleaned[j] = isGuarded(cleaned, j)
                            || (c[j] < static_cast<int>(isFillerWord.size()) && isFillerWord[c[j]]);
    std::vector<std::uint8_t> restartFlags(n, 0);
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype length = 1; length <= kLongestRun; ++length)
            if (isRestartOrFragment(rawTokens, i, length))
                restartFlags[i] |= static_cast<std::uint8_t>(1u << length);

    const int andId = ids.find(QStringLiteral("and"));
    std::vector<bool> isArticle(n);
    for (qsizetype i = 0; i < n; ++i)
        isArticle[i] = deletableArticles().contains(raw[i]);

    // Each disfluency edit uses up a raw token of its own, so their count stays at or below n and
    // one number can carry both totals. With n = 9 the factor is 10: one word edit and two
    // disfluencies cost 12, and 12 / 10 = 1 and 12 % 10 = 2 give them back.
    const std::int64_t rowCost = n + 1; // one word edit outweighs every disfluency edit
    // In banded mode the column is i - j, the number of raw tokens removed so far, and a move off
    // the band gives -1. Only j is checked against its end, so each move must itself keep i at or
    // below n.
    const auto cell = [&](qsizetype i, qsizetype j) -> qint64 {
        if (j > m)
            return -1;
        if (!banded)
            return i * width + j;
        const qsizetype offset = i - j;
        return offset >= 0 && offset < width ? i * width + offset : -1;
    };
    const auto relax = [&](qsizetype i, qsizetype j, std::int64_t cost, std::int64_t disfluencies) {
        if (banded && disfluencies > disfluencyBudget)
            return;
        const qint64 index = cell(i, j);
        if (index >= 0 && cost < costs[index])
            costs[index] = cost;
    };
    // An article may go only where the cleaned text starts, or right after a raw
    // token (filler phrases aside) that equals the previous cleaned token.
    const auto leftAnchored = [&](qsizetype i, qsizetype j) {
        if (j == 0)
            return true;
        // With "um" as a filler, raw "open um the door" and cleaned "open door", the article at i
        // = 2 is tested with j = 1: "um" is not "open", so the walk steps back over it, finds
        // "open" and allows the drop.
        qsizetype k = i;
        if (k < 1)
            return false;
        for (;;) {
            if (r[k - 1] == c[j - 1])
                return true;
            const auto phrase = std::find_if(phrases.begin(), phrases.end(), [&](const std::vector<int>& p) {
                const qsizetype length = static_cast<qsizetype>(p.size());
                return k >= length && matchesAt(r, p, k - length);
            });
            if (phrase == phrases.end())
                return false;
            k -= static_cast<qsizetype>(phrase->size());
            if (k < 1)
                return false;
        }
    };

    costs[0] = 0; // the cell of (0, 0) in either mode
    // Every move that can lower a cost leads to a later row, or to a later column of the same row
    // for an insertion. In this order a cell's cost is therefore final when it is read.
    for (qsizetype i = 0; i <= n; ++i) {
        const qsizetype jFirst = banded ? std::max<qsizetype>(0, i - width + 1) : 0;
        const qsizetype jLast = banded ? std::min(i, m) : m;
        for (qsizetype j = jFirst; j <= jLast; ++j) {
            const std::int64_t cost = costs[banded ? i * width + (i - j) : i * width + j];
            if (cost == kUnreached)
                continue;
            const std::int64_t d = cost % rowCost;

            if (!banded && j < m && !guardedCleaned[j])
                relax(i, j + 1, cost + rowCost, d); // insertion
            if (i == n)
                continue;

            if (j < m && r[i] == c[j])
                relax(i + 1, j + 1, cost, d); // match
            if (j < m)
                for (const int* merge = merges.first(i); merge != merges.last(i); merge += 2)
                    if (c[j] == merge[1])
                        relax(i + merge[0], j + 1, cost, d);
            for (const int* length = fillerLengths.first(i); length != fillerLengths.last(i); ++length)
                relax(i + *length, j, cost, d);
            if (restartFlags[i] | repeatFlags[i]) {
                for (qsizetype length = 1; length <= kLongestRun; ++length) {
                    // The span is dropped together with matching the token after it, so the
                    // restart counts only if the cleaned text really goes on with that token. Each
                    // dropped token costs one disfluency: "i was i went" to "i went" costs 2.
                    if (j < m && (restartFlags[i] & (1u << length)) && r[i + length] == c[j])
                        relax(i + length + 1, j + 1, cost + length, d + length);
                    // An exact repeat is free, and may hold guarded tokens, because one copy must
                    // appear in the cleaned text. The move takes both raw copies and one cleaned
                    // copy: "we can we can go" to "we can go" uses four raw and two cleaned tokens
                    // here.
                    if (j + length <= m && (repeatFlags[i] & (1u << length))
                        && rangesEqual(r, i + length, c, j, length))
                        relax(i + 2 * length, j + length, cost, d);
                }
            }
            if (banded)
                continue;

            // The marker list may be shorter than the cleaned text; positions beyond its end count
            // as unmarked.
            if (j < m && i + 1 < n && r[i] == andId && j < cleanedListMarkers.size() && cleanedListMarkers[j]
                && r[i + 1] == c[j])
                relax(i + 2, j + 1, cost, d); // "and" before a list item
            // The moves below change or lose a raw word, so guarded raw tokens stop here; each of
            // them also needs a cleaned token left to produce.
            if (guardedRaw[i] || j >= m)
                continue;
            if (r[i] != c[j] && !guardedCleaned[j])
                relax(i + 1, j + 1, cost + rowCost, d); // substitution
            if (i + 1 < n && isArticle[i] && r[i + 1] == c[j] && leftAnchored(i, j))
                relax(i + 2, j + 1, cost + rowCost, d); // article drop
        }
    }

    // In banded mode the end lies off the band when the cleaned text is longer than the raw one,
    // or shorter by the band width or more; there is then no alignment to look up.
    const qint64 end = cell(n, m);
    if (end < 0 || costs[end] == kUnreached)
        return Outcome::noAlignment();
    return Outcome::found(costs[end] / rowCost, costs[end] % rowCost);
}

} // namespace quorvik::TranscriptEditAlignment
