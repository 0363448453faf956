#include "Vocabulary/CorrectionLearner.h"

#include "Vocabulary/CorrectionAlignment.h"
#include "Vocabulary/CorrectionCharacters.h"
#include "Vocabulary/CorrectionWordJudge.h"
#include "Vocabulary/CorrectionWordShape.h"

#include <algorithm>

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

QList<Hunk> correctionHunks(const QString& original, const QString& edited)
{
    const QList<Token> a = CorrectionAlignment::tokenize(original);
    if (a.isEmpty())
        return {};
    const QList<Token> b = CorrectionAlignment::tokenize(edited);
    const auto d = CorrectionAlignment::diff(a, b);
    if (!d)
        return {};
    const qsizetype unmatched = a.size() - d->matchedCount;
    if (unmatched >= 4 && double(unmatched) > 0.4 * double(a.size()))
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
