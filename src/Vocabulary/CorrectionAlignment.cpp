/*
 * Cuts text into words and aligns two word lists. tokenize splits at white space and hands a piece
 * to addPiece, where token trims it to its core or drops it. diff then compares words only: it
 * strips the common ends, fills a table over the middles and walks that table forward to collect
 * hunks. The raw text and the cut flags travel into the hunks but play no part in matching. No
 * state outlives a call.
 */
#include "Vocabulary/CorrectionAlignment.h"

#include "Vocabulary/CorrectionCharacters.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <vector>

namespace quorvik::CorrectionAlignment {

namespace cc = CorrectionCharacters;

namespace {

// The characters of one piece: character k is
// piece[bounds[k] .. bounds[k + 1]); without bounds every code unit is a character.
struct Characters {
    QStringView piece;
    const std::vector<qsizetype>* bounds = nullptr;

    // The offsets include the end of the last character, so three characters need four entries and
    // a bounds vector must not be empty.
    qsizetype size() const { return bounds ? qsizetype(bounds->size()) - 1 : piece.size(); }
    qsizetype offset(qsizetype k) const { return bounds ? (*bounds)[std::size_t(k)] : k; }
    QStringView at(qsizetype k) const { return piece.mid(offset(k), offset(k + 1) - offset(k)); }
    bool is(qsizetype k, QStringView text) const { return at(k) == text; }
};

std::optional<Token> token(const QString& raw, const Characters& c)
{
    const qsizetype n = c.size();
    qsizetype start = 0;
    while (start < n && !cc::isLetterOrNumber(c.at(start)))
        ++start;
    // A bare dash or ellipsis is no word.
    if (start == n)
        return std::nullopt;
    qsizetype end = n;
    while (end > start && !cc::isLetterOrNumber(c.at(end - 1)))
        --end;
    // A++ and X# keep their signs; a number followed by "+" does not.
    if (cc::isLetter(c.at(end - 1)))
        while (end < n && (c.is(end, u"+") || c.is(end, u"#")))
            ++end;

    qsizetype wordEnd = end;
    bool possessive = false;
    for (const QStringView apostrophe : { QStringView(u"'"), QStringView(u"\u2019") }) {
        // More than three characters are required, so at least two remain: "Bob's" becomes "Bob",
        // while "a's" is left whole.
        if (wordEnd - start > 3 && c.is(wordEnd - 2, apostrophe) && c.is(wordEnd - 1, u"s")) {
            wordEnd -= 2;
            possessive = true;
        }
    }
    Token t;
    t.raw = raw;
    if (start == 0 && wordEnd == n)
        t.word = raw;
    else
        t.word = raw.mid(c.offset(start), c.offset(wordEnd) - c.offset(start));
    t.cutBefore = start > 0;
    // `end` still counts the possessive, so for "Bob's" it equals n and only the flag records the
    // cut.
    t.cutAfter = end < n || possessive;
    return t;
}

// `bounds` holds the piece's character offsets relative to its start, or nothing
// when each code unit is a character.
void addPiece(
    QList<Token>& out, const QString& text, qsizetype from, qsizetype to, const std::vector<qsizetype>* bounds)
{
    const QString raw = text.mid(from, to - from);
    // The view points into the local `raw`, which stays alive until token has returned; the token
    // holds strings of its own, not views.
    if (auto t = token(raw, Characters { QStringView(raw), bounds }))
        out.append(std::move(*t));
}

} // namespace

QList<Token> tokenize(const QString& text)
{
    QList<Token> out;
    if (cc::isAscii(text)) {
        // Every ASCII code unit is a character of its own (CR LF is white space either way).
        const qsizetype size = text.size();
        // An upper bound for the reservation, since pieces without a letter or number are counted
        // too: "a - b" counts three and yields two tokens.
        qsizetype pieces = 0;
        for (qsizetype k = 0; k < size; ++k)
            if (!cc::isWhiteSpace(text[k].unicode()) && (k == 0 || cc::isWhiteSpace(text[k - 1].unicode())))
                ++pieces;
        out.reserve(pieces);
        qsizetype i = 0;
        while (i < size) {
            while (i < size && cc::isWhiteSpace(text[i].unicode()))
                ++i;
            const qsizetype from = i;
            while (i < size && !cc::isWhiteSpace(text[i].unicode()))
                ++i;
            // White space at the end of the text leaves an empty range here, and the outer loop
            // then ends.
            if (i == from)
                continue;
            addPiece(out, text, from, i, nullptr);
        }
        return out;
    }

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype offset = 0;
    // Start of the open piece, or -1 between pieces; `bounds` is empty whenever this is -1.
    qsizetype from = -1;
    std::vector<qsizetype> bounds;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 past the last boundary. Demanding progress also guarantees that
        // the loop ends.
        if (next < 0 || next <= offset)
            break;
        // Only the first scalar decides, so a space carrying a combining mark still separates two
        // pieces.
        const bool space = cc::isWhiteSpace(cc::firstScalar(QStringView(text).mid(offset, next - offset)));
        if (space) {
            if (from >= 0) {
                // The closing offset, without which the last character would have no end. For "e"
                // with a combining accent followed by "t", the bounds are 0, 2 and 3.
                bounds.push_back(offset - from);
                addPiece(out, text, from, offset, &bounds);
                bounds.clear();
                from = -1;
            }
        } else {
            if (from < 0)
                from = offset;
            bounds.push_back(offset - from);
        }
        offset = next;
    }
    // Text that does not end in white space leaves its last piece open, so it is closed here in
    // the same way.
    if (from >= 0) {
        bounds.push_back(offset - from);
        addPiece(out, text, from, offset, &bounds);
    }
    return out;
}

std::optional<Diff> diff(const QList<Token>& a, const QList<Token>& b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype p = 0;
    while (p < shorter && cc::same(a[p].word, b[p].word))
        ++p;
    qsizetype s = 0;
    // The limit keeps the suffix from reusing prefix words. With [x, x] and [x, x, x] the prefix
    // takes two, so the suffix must stay 0; otherwise n would be negative.
    while (s < shorter - p && cc::same(a[a.size() - 1 - s].word, b[b.size() - 1 - s].word))
        ++s;

    const qsizetype n = a.size() - p - s;
    const qsizetype m = b.size() - p - s;
    // The product is taken in 64 bits and checked before anything is allocated. Middles of 500 by
    // 500 words just pass; an empty middle on either side gives 0 and passes as well.
    if (qint64(n) * qint64(m) > maxComparisons)
        return std::nullopt;

    // Composing once per word lets the quadratic loop below use plain string comparison.
    std::vector<QString> keysA(n);
    std::vector<QString> keysB(m);
    for (qsizetype i = 0; i < n; ++i)
        keysA[i] = cc::composed(a[p + i].word);
    for (qsizetype j = 0; j < m; ++j)
        keysB[j] = cc::composed(b[p + j].word);

    // table[i][j]: the length of the longest common subsequence of A[i...] and B[j...].
    const qsizetype width = m + 1;
    // The extra row and column stand for an exhausted side and stay 0, so the fill needs no edge
    // checks.
    std::vector<qint32> table(std::size_t((n + 1) * width), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> qint32& { return table[std::size_t(i * width + j)]; };
    // Runs backwards because a cell reads its neighbours in row i + 1 and column j + 1.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = keysA[i] == keysB[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));

    Diff result;
    // Gathers unmatched words until the next match or the end, so neighbouring removals and
    // insertions share one hunk. For [kat] against [cat] both skips score 0: kat is removed first,
    // then cat is inserted, and one hunk holds both.
    Hunk pending;
    const auto flush = [&] {
        if (!pending.removed.isEmpty() || !pending.inserted.isEmpty()) {
            result.hunks.append(std::move(pending));
            pending = {};
        }
    };
    qsizetype i = 0;
    qsizetype j = 0;
    while (true) {
        if (i < n && j < m && keysA[i] == keysB[j]) {
            flush();
            ++i;
            ++j;
        } else if (i < n && j < m && at(i + 1, j) < at(i, j + 1)) {
            pending.inserted.append(b[p + j]);
            ++j;
        } else if (i < n) {
            // On a tie the removal comes first.
            pending.removed.append(a[p + i]);
            ++i;
        } else if (j < m) {
            pending.inserted.append(b[p + j]);
            ++j;
        } else {
            flush();
            break;
        }
    }
    // For "the kat sat" and "the cat sat" this is 1 + 1 + 0 = 2.
    result.matchedCount = p + s + at(0, 0);
    return result;
}

} // namespace quorvik::CorrectionAlignment
