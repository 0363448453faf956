#include "Vocabulary/CorrectionLearner.h"

#include "Vocabulary/CorrectionAlignment.h"
#include "Vocabulary/CorrectionCharacters.h"
#include "Vocabulary/CorrectionWordJudge.h"
#include "Vocabulary/CorrectionWordShape.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace quorvik::CorrectionLearner {

namespace cc = CorrectionCharacters;
using CorrectionAlignment::Hunk;
using CorrectionAlignment::Token;

namespace {

// A change of capitals only: iphone to iPhone and nasa to NASA are not, since the new
// word has an inner capital or the shape of an acronym.
bool isRestyling(const Hunk& hunk)
{
    if (hunk.removed.size() != hunk.inserted.size())
        return false;
    for (qsizetype k = 0; k < hunk.removed.size(); ++k)
        if (!cc::same(hunk.removed[k].word.toLower(), hunk.inserted[k].word.toLower()))
            return false;
    for (qsizetype k = 0; k < hunk.removed.size(); ++k) {
        const QString& now = hunk.inserted[k].word;
        if (cc::same(hunk.removed[k].word, now))
            continue;
        if (CorrectionWordShape::hasInternalCapital(now) || CorrectionWordShape::isAcronymShaped(now))
            return false;
    }
    return true;
}

// The old and new words look alike; an unrelated word (cat to dog) is a change of mind.
bool looksMisheard(const Hunk& hunk)
{
    const QString r = CorrectionWordShape::skeleton(hunk.removed);
    const QString e = CorrectionWordShape::skeleton(hunk.inserted);
    if (r.isEmpty() || e.isEmpty())
        return false;
    if (cc::same(r, e))
        return true;
    return CorrectionWordShape::similarity(r, e) >= 0.4;
}

constexpr bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Whether a piece may start or end at x, judged only where that is certain: between
// two ASCII characters (always a character boundary, or CR LF, which is white space
// either way) of which one is white space, or at either end.
bool isPieceBoundary(QStringView t, qsizetype x)
{
    if (x == 0 || x == t.size())
        return true;
    const char16_t before = t[x - 1].unicode();
    const char16_t after = t[x].unicode();
    return before < 0x80 && after < 0x80 && (isAsciiSpace(before) || isAsciiSpace(after));
}

// The tokens of a stretch made of whole pieces: the pieces holding a character that
// is a letter or a number.
qsizetype countTokens(QStringView t)
{
    qsizetype count = 0;
    bool inPiece = false;
    bool counted = false;
    const auto visit = [&](QStringView character) {
        if (cc::isWhiteSpace(cc::firstScalar(character))) {
            inPiece = false;
            return;
        }
        if (!inPiece) {
            inPiece = true;
            counted = false;
        }
        if (!counted && cc::isLetterOrNumber(character)) {
            ++count;
            counted = true;
        }
    };
    if (cc::isAscii(t)) {
        for (qsizetype i = 0; i < t.size(); ++i)
            visit(t.mid(i, 1));
        return count;
    }
    const QString text = t.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype offset = 0;
    for (qsizetype next = finder.toNextBoundary(); next > offset; next = finder.toNextBoundary()) {
        visit(QStringView(text).mid(offset, next - offset));
        offset = next;
    }
    return count;
}

struct Alignment {
    qsizetype originalCount = 0;
    std::optional<CorrectionAlignment::Diff> diff;
};

// The word diff of two texts. The longest common stretches of whole pieces at either
// end are counted rather than cut into tokens, since they can only match; the result
// is the one the diff of the whole token lists gives.
Alignment align(const QString& original, const QString& edited)
{
    const QStringView ta(original);
    const QStringView tb(edited);
    const qsizetype shorter = std::min(ta.size(), tb.size());
    qsizetype prefix = 0;
    while (prefix < shorter && ta[prefix] == tb[prefix])
        ++prefix;
    while (prefix > 0 && !(isPieceBoundary(ta, prefix) && isPieceBoundary(tb, prefix)))
        --prefix;
    qsizetype suffix = 0;
    const qsizetype room = shorter - prefix;
    while (suffix < room && ta[ta.size() - 1 - suffix] == tb[tb.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && !(isPieceBoundary(ta, ta.size() - suffix) && isPieceBoundary(tb, tb.size() - suffix)))
        --suffix;

    const qsizetype common = countTokens(ta.first(prefix)) + countTokens(ta.last(suffix));
    const QList<Token> a = CorrectionAlignment::tokenize(original.mid(prefix, ta.size() - prefix - suffix));
    const QList<Token> b = CorrectionAlignment::tokenize(edited.mid(prefix, tb.size() - prefix - suffix));
    Alignment out { common + a.size(), std::nullopt };
    if (out.originalCount == 0)
        return out;
    out.diff = CorrectionAlignment::diff(a, b);
    if (out.diff)
        out.diff->matchedCount += common;
    return out;
}

QList<Hunk> findCorrectionHunks(const QString& original, const QString& edited)
{
    const Alignment alignment = align(original, edited);
    if (alignment.originalCount == 0 || !alignment.diff)
        return {};
    const auto& d = alignment.diff;
    const qsizetype total = alignment.originalCount;
    const qsizetype unmatched = total - d->matchedCount;
    if (unmatched >= 4 && double(unmatched) > 0.4 * double(total))
        return {};
    QList<Hunk> replacements;
    for (const Hunk& h : d->hunks)
        if (!h.removed.isEmpty() && !h.inserted.isEmpty())
            replacements.append(h);
    if (replacements.size() >= rewriteHunks)
        return {};
    QList<Hunk> kept;
    for (const Hunk& h : std::as_const(replacements)) {
        if (h.removed.size() > maxHunkTokens || h.inserted.size() > maxHunkTokens)
            continue;
        if (std::any_of(h.inserted.cbegin(), h.inserted.cend(), CorrectionWordShape::looksPrivate))
            continue;
        if (isRestyling(h) || !looksMisheard(h))
            continue;
        kept.append(h);
    }
    return kept;
}

// The analysis asks for the lookup words and then, with the same two texts, for the
// terms: the hunks of the last pair are kept so that a long text is aligned once.
QList<Hunk> correctionHunks(const QString& original, const QString& edited)
{
    struct Last {
        QString original;
        QString edited;
        QList<Hunk> hunks;
    };
    thread_local std::optional<Last> last;
    if (last && last->original == original && last->edited == edited)
        return last->hunks;
    QList<Hunk> hunks = findCorrectionHunks(original, edited);
    last = Last { original, edited, hunks };
    return hunks;
}

// Cuts tokens into runs that may form one phrase: punctuation between two tokens and
// a stretched word end a run.
QList<QList<Token>> runs(const QList<Token>& tokens)
{
    QList<QList<Token>> out;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        const bool split = k == 0 || tokens[k - 1].cutAfter || t.cutBefore
            || CorrectionWordShape::isStretched(tokens[k - 1].word) || CorrectionWordShape::isStretched(t.word);
        if (split)
            out.append(QList<Token> {});
        out.last().append(t);
    }
    return out;
}

std::optional<QString> phrase(const QList<Token>& run, const std::function<bool(const QString&)>& isTerm)
{
    QStringList words;
    for (const Token& t : run)
        words << t.word;
    // Only the two ends are trimmed: inner words stay (Bank of America keeps "of").
    const auto dropped = [&](const QString& w) {
        if (CorrectionWordShape::calendarWords().contains(cc::foldKey(w)))
            return true;
        if (CorrectionWordShape::isStretched(w))
            return true;
        return !isTerm(w);
    };
    while (!words.isEmpty() && dropped(words.first()))
        words.removeFirst();
    while (!words.isEmpty() && dropped(words.last()))
        words.removeLast();
    if (words.isEmpty() || words.size() > maxPhraseWords)
        return std::nullopt;
    const QString text = words.join(QLatin1Char(' '));
    const qsizetype length = cc::count(text);
    if (length < 2 || length > maxPhraseLength)
        return std::nullopt;
    return text;
}

} // namespace

QStringList learnedTerms(const QString& original, const QString& edited,
    const std::function<bool(const QString&)>& isKnownWord, const QSet<QString>& existing)
{
    const QList<Hunk> hunks = correctionHunks(original, edited);
    if (hunks.isEmpty())
        return {};
    const CorrectionWordJudge judge { isKnownWord };
    const auto isTerm = [&](const QString& w) { return judge.isSpecial(w) || judge.isProperNounOnly(w); };
    QSet<QString> seen;
    for (const QString& e : existing)
        seen.insert(cc::foldKey(e));
    QStringList out;
    for (const Hunk& h : hunks) {
        for (const QList<Token>& run : runs(h.inserted)) {
            const auto p = phrase(run, isTerm);
            if (!p)
                continue;
            const QString key = cc::foldKey(*p);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            out << *p;
            if (out.size() == maxPhrases)
                return out;
        }
    }
    return out;
}

QSet<QString> lookupWords(const QString& original, const QString& edited)
{
    QSet<QString> out;
    for (const Hunk& h : correctionHunks(original, edited))
        for (const Token& t : h.inserted)
            out.unite(CorrectionWordJudge::lookupForms(t.word));
    return out;
}

} // namespace quorvik::CorrectionLearner
