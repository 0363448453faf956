#include "Integrity/TranscriptEditAlignment.h"

#include "Integrity/StringInterner.h"
#include "Integrity/TranscriptGateTokens.h"
#include "Integrity/TranscriptTokenGuards.h"
#include "Integrity/TranscriptVocabularyMerge.h"
#include "Integrity/UnicodeScalars.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace quorvik::TranscriptEditAlignment {

namespace {

constexpr qsizetype kLongestRun = 4; // restarts and repeated runs
constexpr qsizetype kLongestFragment = 4; // scalars of a cut-off word start
constexpr std::int64_t kUnreached = std::numeric_limits<std::int64_t>::max();

// What the rules ask of a token that depends on the token alone, decided once per
// distinct token: a transcript repeats a few hundred words many times.
struct TokenFacts {
    bool guardedAlone = false;
    bool endsWithN = false;
    bool isT = false;
    bool isClockSuffix = false;
    bool allDigits = false;
    bool vocabularyGuarded = false;
    bool article = false;
    bool fillerWord = false;
    char32_t firstScalar = 0;
    qsizetype scalarCount = 0;
};

std::vector<TokenFacts> factsOf(const std::vector<QString>& tokens, const QSet<int>& vocabularyGuard)
{
    std::vector<TokenFacts> facts(tokens.size());
    for (std::size_t id = 0; id < tokens.size(); ++id) {
        const QString& token = tokens[id];
        TokenFacts& fact = facts[id];
        fact.guardedAlone = isGuardedAlone(token);
        fact.endsWithN = endsWithLetterN(token);
        fact.isT = TranscriptIntegrity::isSingleLetter(token, u't');
        fact.isClockSuffix = TranscriptIntegrity::isClockSuffix(token);
        fact.allDigits = TranscriptIntegrity::isAllDigits(token);
        fact.vocabularyGuarded = vocabularyGuard.contains(static_cast<int>(id));
        fact.article = deletableArticles().contains(token);
        fact.firstScalar = UnicodeScalars::first(token);
        fact.scalarCount = UnicodeScalars::count(token);
    }
    return facts;
}

// isGuarded of every position, from the facts of each token and of its neighbours.
std::vector<bool> guardedPositions(const std::vector<int>& ids, const std::vector<TokenFacts>& facts)
{
    const qsizetype n = static_cast<qsizetype>(ids.size());
    std::vector<bool> out(n);
    for (qsizetype i = 0; i < n; ++i) {
        const TokenFacts& token = facts[ids[i]];
        const TokenFacts* before = i > 0 ? &facts[ids[i - 1]] : nullptr;
        const TokenFacts* after = i + 1 < n ? &facts[ids[i + 1]] : nullptr;
        out[i] = token.guardedAlone || (token.isT && before && before->endsWithN)
            || (token.endsWithN && after && after->isT) || (token.isClockSuffix && before && before->allDigits);
    }
    return out;
}

// Per raw position, a short list of values, stored flat.
struct PositionLists {
    std::vector<qsizetype> begin; // n + 1 offsets into values
    std::vector<int> values;

    const int* first(qsizetype i) const { return values.data() + begin[i]; }
    const int* last(qsizetype i) const { return values.data() + begin[i + 1]; }
};

// The runs compared here are a few tokens long; a plain loop beats a call to memcmp.
bool rangesEqual(
    const std::vector<int>& a, qsizetype aFrom, const std::vector<int>& b, qsizetype bFrom, qsizetype length)
{
    for (qsizetype k = 0; k < length; ++k)
        if (a[aFrom + k] != b[bFrom + k])
            return false;
    return true;
}

bool isRepetition(const std::vector<int>& tokens, qsizetype start, qsizetype length)
{
    return start + 2 * length <= static_cast<qsizetype>(tokens.size())
        && rangesEqual(tokens, start, tokens, start + length, length);
}

// A span the speaker abandoned: it is followed by its own first word again (a
// restart), or it is one short token that begins like the next one (a fragment).
// unguardedRun: how many tokens from start on are not guarded (counted up to the
// longest run).
bool isRestartOrFragment(const std::vector<int>& raw, qsizetype unguardedRun, const std::vector<TokenFacts>& facts,
    qsizetype start, qsizetype length)
{
    if (length < 1 || length > kLongestRun || start + length >= static_cast<qsizetype>(raw.size()))
        return false;
    if (unguardedRun < length)
        return false;
    if (raw[start + length] == raw[start])
        return true;
    const TokenFacts& first = facts[raw[start]];
    return length == 1 && first.scalarCount <= kLongestFragment
        && first.firstScalar == facts[raw[start + 1]].firstScalar;
}

// The rows of the cost table that can still receive offers. No operation reaches
// further than `depth - 1` rows ahead, so the storage of a row the sweep has left is
// reused. Each row keeps the span of its cells that were ever offered a cost; a
// sparse window (the band, where a row has few reached cells spread over its width)
// also keeps the list of those cells, so that the sweep visits and clears only them.
// A cell is indexed by j in full mode and by i - j in the band.
class RowWindow {
public:
    // depth: at least the rows one operation spans; rounded up to a power of two so
    // that finding a row's storage is a mask, not a division.
    // The storage is the calling thread's and serves every call on it: tables of long
    // transcripts run past the allocator's threshold for mapping fresh pages, and
    // each call would otherwise pay for mapping, faulting in and unmapping them.
    RowWindow(qsizetype depth, qsizetype width, bool sparse)
        : m_mask(std::bit_ceil(static_cast<std::size_t>(depth)) - 1)
        , m_width(width)
        , m_sparse(sparse)
        , m_cells(storage().cells)
        , m_reached(storage().reached)
        , m_low(storage().low)
        , m_high(storage().high)
    {
        m_cells.assign((m_mask + 1) * static_cast<std::size_t>(width), kUnreached);
        if (m_reached.size() < m_mask + 1)
            m_reached.resize(m_mask + 1);
        for (std::size_t s = 0; s <= m_mask; ++s)
            m_reached[s].clear(); // keeps each row's capacity
        m_low.assign(m_mask + 1, width);
        m_high.assign(m_mask + 1, -1);
    }
    RowWindow(const RowWindow&) = delete;
    RowWindow& operator=(const RowWindow&) = delete;

    // The span of the row's reached cells (empty when low > high).
    qsizetype low(qsizetype row) const { return m_low[slot(row)]; }
    qsizetype high(qsizetype row) const { return m_high[slot(row)]; }

    const std::int64_t* row(qsizetype row) const { return m_cells.data() + slot(row) * m_width; }
    std::int64_t at(qsizetype row, qsizetype index) const { return m_cells[slot(row) * m_width + index]; }
    // The indices of the row's reached cells, in the order they were first reached.
    std::vector<qsizetype>& reached(qsizetype row) { return m_reached[slot(row)]; }

    void offer(qsizetype row, qsizetype index, std::int64_t cost)
    {
        const qsizetype s = slot(row);
        std::int64_t& cell = m_cells[s * m_width + index];
        if (cost >= cell)
            return;
        if (m_sparse && cell == kUnreached)
            m_reached[s].push_back(index);
        cell = cost;
        m_low[s] = std::min(m_low[s], index);
        m_high[s] = std::max(m_high[s], index);
    }

    // The sweep is done with this row; its storage serves row + depth next.
    void release(qsizetype row)
    {
        const qsizetype s = slot(row);
        if (m_sparse) {
            for (qsizetype index : m_reached[s])
                m_cells[s * m_width + index] = kUnreached;
            m_reached[s].clear();
        } else if (m_low[s] <= m_high[s]) {
            std::fill(
                m_cells.begin() + s * m_width + m_low[s], m_cells.begin() + s * m_width + m_high[s] + 1, kUnreached);
        }
        m_low[s] = m_width;
        m_high[s] = -1;
    }

private:
    struct Storage {
        std::vector<std::int64_t> cells;
        std::vector<std::vector<qsizetype>> reached;
        std::vector<qsizetype> low;
        std::vector<qsizetype> high;
    };
    // One table at a time per thread: the sweep never nests.
    static Storage& storage()
    {
        thread_local Storage s;
        return s;
    }

    qsizetype slot(qsizetype row) const { return static_cast<qsizetype>(static_cast<std::size_t>(row) & m_mask); }

    std::size_t m_mask;
    qsizetype m_width;
    bool m_sparse;
    std::vector<std::int64_t>& m_cells;
    std::vector<std::vector<qsizetype>>& m_reached;
    std::vector<qsizetype>& m_low;
    std::vector<qsizetype>& m_high;
};

} // namespace

const QSet<QString>& deletableArticles()
{
    static const QSet<QString> set = { QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("an") };
    return set;
}

bool tokensMatch(const std::vector<int>& tokens, const std::vector<int>& phrase, qsizetype at)
{
    const auto length = static_cast<qsizetype>(phrase.size());
    return at >= 0 && at + length <= static_cast<qsizetype>(tokens.size())
        && rangesEqual(tokens, at, phrase, 0, length);
}

Outcome cheapestEdit(const StringInterner& strings, const TranscriptIntegrity::FlaggedTokenIds& raw,
    const TranscriptIntegrity::FlaggedTokenIds& cleaned, const std::vector<std::vector<int>>& fillers,
    const QSet<int>& vocabularyGuard, const QSet<int>& mergeTerms, qint64 disfluencyBudget, bool banded)
{
    const std::vector<int>& r = raw.ids;
    const std::vector<int>& c = cleaned.ids;
    const QList<bool>& cleanedListMarkers = cleaned.flags;
    const auto n = static_cast<qsizetype>(r.size());
    const auto m = static_cast<qsizetype>(c.size());

    std::vector<std::vector<int>> phrases;
    phrases.reserve(fillers.size());
    for (const std::vector<int>& filler : fillers)
        if (!filler.empty()) // an empty phrase would drop nothing, and match everywhere
            phrases.push_back(filler);

    std::vector<TokenFacts> facts = factsOf(strings.strings(), vocabularyGuard);
    for (const std::vector<int>& phrase : phrases)
        for (int id : phrase)
            facts[id].fillerWord = true;

    const std::vector<bool> guardedByRules = guardedPositions(r, facts);
    std::vector<bool> guardedRaw(n);
    for (qsizetype i = 0; i < n; ++i)
        guardedRaw[i] = guardedByRules[i] || facts[r[i]].vocabularyGuarded;
    std::vector<bool> guardedCleaned = guardedPositions(c, facts);
    for (qsizetype j = 0; j < m; ++j)
        guardedCleaned[j] = guardedCleaned[j] || facts[c[j]].fillerWord;

    // Vocabulary runs: (length, term) pairs per raw position, flattened.
    PositionLists merges;
    {
        const std::vector<VocabularyMerge> found = vocabularyMerges(strings, r, raw.flags, mergeTerms, guardedByRules);
        merges.begin.reserve(n + 1);
        auto merge = found.begin();
        for (qsizetype i = 0; i < n; ++i) {
            merges.begin.push_back(static_cast<qsizetype>(merges.values.size()));
            for (; merge != found.end() && merge->start == i; ++merge) {
                merges.values.push_back(static_cast<int>(merge->length));
                merges.values.push_back(merge->term);
            }
        }
        merges.begin.push_back(static_cast<qsizetype>(merges.values.size()));
    }

    PositionLists fillerLengths;
    fillerLengths.begin.reserve(n + 1);
    for (qsizetype i = 0; i < n; ++i) {
        fillerLengths.begin.push_back(static_cast<qsizetype>(fillerLengths.values.size()));
        if (!facts[r[i]].fillerWord)
            continue;
        for (const std::vector<int>& phrase : phrases)
            if (tokensMatch(r, phrase, i))
                fillerLengths.values.push_back(static_cast<int>(phrase.size()));
    }
    fillerLengths.begin.push_back(static_cast<qsizetype>(fillerLengths.values.size()));

    // Bit L set: a repeated run, or a restart or fragment, of L tokens starts here.
    std::vector<std::uint8_t> repeatFlags(n, 0);
    std::vector<std::uint8_t> restartFlags(n, 0);
    qsizetype unguardedRun = 0; // from i on, walking backwards
    for (qsizetype i = n - 1; i >= 0; --i) {
        unguardedRun = guardedByRules[i] ? 0 : std::min(unguardedRun + 1, kLongestRun);
        // Both need a token after the span, and both but a fragment need the span's
        // first token to come again right after it.
        for (qsizetype length = 1; length <= kLongestRun && i + length < n; ++length) {
            const auto bit = static_cast<std::uint8_t>(1u << length);
            if (r[i + length] == r[i]) {
                if (isRepetition(r, i, length))
                    repeatFlags[i] |= bit;
                if (isRestartOrFragment(r, unguardedRun, facts, i, length))
                    restartFlags[i] |= bit;
            } else if (length == 1 && isRestartOrFragment(r, unguardedRun, facts, i, length)) {
                restartFlags[i] |= bit;
            }
        }
    }
    const int andId = strings.find(QStringView(u"and"));

    // Table shape.
    qint64 width = m + 1;
    if (banded) {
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
            for (const int* merge = merges.first(i); merge != merges.last(i); merge += 2)
                mark(i + 1, i + merge[0]);
        }
        const qint64 removableCount = std::count(removable.begin(), removable.end(), true);
        width = removableCount + disfluencyBudget + 1;
        qint64 bandCells = 0;
        if (__builtin_mul_overflow(static_cast<qint64>(n) + 1, width, &bandCells) || bandCells > kBandTableCellLimit)
            return Outcome::tooLarge();
        if (width < 1)
            return Outcome::noAlignment();
    }

    // Rows an operation may reach ahead: repeated runs, restarts, merges, filler phrases.
    qsizetype reach = 2 * kLongestRun;
    for (const std::vector<int>& phrase : phrases)
        reach = std::max(reach, static_cast<qsizetype>(phrase.size()));
    RowWindow table(reach + 1, width, banded);

    const std::int64_t rowCost = n + 1; // one word edit outweighs every disfluency edit
    const auto relax = [&](qsizetype i, qsizetype j, std::int64_t cost, std::int64_t disfluencies) {
        if (j > m)
            return;
        if (!banded) {
            table.offer(i, j, cost);
            return;
        }
        const qsizetype offset = i - j;
        if (disfluencies <= disfluencyBudget && offset >= 0 && offset < width)
            table.offer(i, offset, cost);
    };
    // An article may go only where the cleaned text starts, or right after a raw
    // token (filler phrases aside) that equals the previous cleaned token.
    const auto leftAnchored = [&](qsizetype i, qsizetype j) {
        if (j == 0)
            return true;
        qsizetype k = i;
        if (k < 1)
            return false;
        for (;;) {
            if (r[k - 1] == c[j - 1])
                return true;
            const auto phrase = std::find_if(phrases.begin(), phrases.end(), [&](const std::vector<int>& p) {
                const qsizetype length = static_cast<qsizetype>(p.size());
                return k >= length && tokensMatch(r, p, k - length);
            });
            if (phrase == phrases.end())
                return false;
            k -= static_cast<qsizetype>(phrase->size());
            if (k < 1)
                return false;
        }
    };
    // Offers every operation from the reached cell (i, j).
    const auto expand = [&](qsizetype i, qsizetype j, std::int64_t cost) {
        const std::int64_t d = cost % rowCost;
        if (!banded && j < m && !guardedCleaned[j])
            relax(i, j + 1, cost + rowCost, d); // insertion
        if (i == n)
            return;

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
                if (j < m && (restartFlags[i] & (1u << length)) && r[i + length] == c[j])
                    relax(i + length + 1, j + 1, cost + length, d + length);
                if (j + length <= m && (repeatFlags[i] & (1u << length)) && rangesEqual(r, i + length, c, j, length))
                    relax(i + 2 * length, j + length, cost, d);
            }
        }
        if (banded)
            return;

        if (j < m && i + 1 < n && r[i] == andId && j < cleanedListMarkers.size() && cleanedListMarkers[j]
            && r[i + 1] == c[j])
            relax(i + 2, j + 1, cost, d); // "and" before a list item
        if (guardedRaw[i] || j >= m)
            return;
        if (r[i] != c[j] && !guardedCleaned[j])
            relax(i + 1, j + 1, cost + rowCost, d); // substitution
        if (i + 1 < n && facts[r[i]].article && r[i + 1] == c[j] && leftAnchored(i, j))
            relax(i + 2, j + 1, cost + rowCost, d); // article drop
    };

    // Rows in ascending order, cells by ascending j: every operation moves to a later
    // row, or to a later cell of the same row, so each cell is final when it is visited.
    relax(0, 0, 0, 0);
    for (qsizetype i = 0; i <= n; ++i) {
        if (!banded) {
            // Walk the span of reached cells; an insertion may widen it meanwhile.
            const std::int64_t* row = table.row(i);
            for (qsizetype j = table.low(i); j <= table.high(i); ++j)
                if (const std::int64_t cost = row[j]; cost != kUnreached)
                    expand(i, j, cost);
        } else {
            // Nothing reaches the row it starts from, so its reached cells are known;
            // ascending j is descending offset.
            std::vector<qsizetype>& reached = table.reached(i);
            std::sort(reached.begin(), reached.end(), std::greater<>());
            for (qsizetype offset : reached)
                expand(i, i - offset, table.at(i, offset));
        }
        if (i < n)
            table.release(i);
    }

    const qsizetype endIndex = banded ? n - m : m;
    if (endIndex < 0 || endIndex >= width)
        return Outcome::noAlignment();
    const std::int64_t cost = table.at(n, endIndex);
    if (cost == kUnreached)
        return Outcome::noAlignment();
    return Outcome::found(cost / rowCost, cost % rowCost);
}

} // namespace quorvik::TranscriptEditAlignment
