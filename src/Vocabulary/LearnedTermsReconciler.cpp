/*
 * Compares what one watch has learned with the latest state of the edited text and moves the
 * dictionary by the difference. reconcile settles the ledger, asks the analyzer for phrases,
 * awaits the caller's hook, settles again, withdraws owned terms the edit no longer supports and
 * finally learns the new phrases. The ledger carries ownership and refusals from one call to the
 * next. Each await lets other code change the dictionary, so its terms are read afresh afterwards
 * instead of being kept.
 */
#include "Vocabulary/LearnedTermsReconciler.h"

#include "Vocabulary/CorrectionAlignment.h"
#include "Vocabulary/CorrectionCharacters.h"
#include "Vocabulary/DictionaryPhraseFinding.h"
#include "Vocabulary/LearnedTermsLedger.h"
#include "Vocabulary/VocabularyManaging.h"

#include <QHash>

#include <algorithm>

namespace quorvik {

namespace cc = CorrectionCharacters;

namespace {

// Two terms without an expansion match; a term with one never matches a term without.
bool sameExpansion(const VocabularyTerm& a, const VocabularyTerm& b)
{
    const auto x = a.expansion();
    const auto y = b.expansion();
    if (!x || !y)
        return !x && !y;
    return cc::same(*x, *y);
}

// Owned terms the user deleted are declined; terms the user changed become the
// user's and leave the ledger without being declined.
void settleOwnership(LearnedTermsLedger& ledger, const QList<VocabularyTerm>& current)
{
    // The map points into `current`, so that list must stay unchanged until the loop below is
    // done. If an id occurs twice, the first entry counts.
    QHash<QUuid, const VocabularyTerm*> byID;
    for (const VocabularyTerm& t : current)
        if (!byID.contains(t.id))
            byID.insert(t.id, &t);
    QList<VocabularyTerm> kept;
    for (const VocabularyTerm& owned : std::as_const(ledger.owned)) {
        const VocabularyTerm* now = byID.value(owned.id);
        if (!now) {
            // A deleted term is remembered by its folded text, not its id, so the same phrase is
            // refused later even though it would come back as a new term.
            ledger.declined.insert(cc::foldKey(owned.term));
            continue;
        }
        // Starring a term, rewording it or giving it another expansion each ends the ownership,
        // and a later withdrawal can no longer delete it.
        if (now->source == VocabularyTermSource::learned && !now->isFavorite && cc::same(now->term, owned.term)
            && sameExpansion(*now, owned))
            kept.append(owned);
    }
    ledger.owned = std::move(kept);
}

} // namespace

LearnedTermsReconciler::LearnedTermsReconciler(DictionaryPhraseFinding& analyzer, VocabularyManaging& vocabulary)
    : m_analyzer(analyzer)
    , m_vocabulary(vocabulary)
{
}

bool LearnedTermsReconciler::textContains(const QString& text, const QString& phrase)
{
    const QStringList phraseWords = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A phrase of nothing but spaces has no words and is never contained; without this test the
    // loop below would match it at once.
    if (phraseWords.isEmpty())
        return false;
    const QList<CorrectionAlignment::Token> tokens = CorrectionAlignment::tokenize(text);
    if (tokens.size() < phraseWords.size())
        return false;
    // With five tokens and a two-word phrase, start runs from 0 to 3, so start + k never passes
    // the last token.
    for (qsizetype start = 0; start + phraseWords.size() <= tokens.size(); ++start) {
        bool all = true;
        for (qsizetype k = 0; k < phraseWords.size() && all; ++k)
            all = cc::same(tokens[start + k].word, phraseWords[k]);
        if (all)
            return true;
    }
    return false;
}

QCoro::Task<LearnedTermsReconciler::Change> LearnedTermsReconciler::reconcile(QString original, QString edited,
    std::shared_ptr<LearnedTermsLedger> ledger, std::function<QCoro::Task<>()> beforeChanges)
{
    // Only these locals are used after the first suspension: the reconciler itself
    // may be gone by then (the services it names live for the process).
    const Logger log = m_log;
    DictionaryPhraseFinding& analyzer = m_analyzer;
    VocabularyManaging& vocabulary = m_vocabulary;

    // Settling first keeps terms the user has deleted or changed out of `own`.
    settleOwnership(*ledger, vocabulary.terms());
    QSet<QString> own;
    for (const VocabularyTerm& t : std::as_const(ledger->owned))
        own.insert(t.term.toLower());

    // The watch's own terms must not count as existing, or the analyzer would leave them out and
    // they would look taken back.
    auto finding = analyzer.phrases(original, edited, own);
    const QStringList phrases = co_await finding;
    // The hook may be empty; if set, it is awaited even when no change follows.
    if (beforeChanges) {
        auto hold = beforeChanges();
        co_await hold;
    }
    // The user may have edited, starred or deleted terms meanwhile.
    settleOwnership(*ledger, vocabulary.terms());

    Change change;
    const auto amongPhrases = [&](const QString& text) {
        return std::any_of(phrases.cbegin(), phrases.cend(), [&](const QString& p) { return cc::same(p, text); });
    };
    QList<QUuid> withdrawn;
    for (const VocabularyTerm& t : std::as_const(ledger->owned))
        if (!amongPhrases(t.term) && !textContains(edited, t.term))
            withdrawn.append(t.id);
    if (!withdrawn.isEmpty()) {
        auto undo = vocabulary.undoLearned(withdrawn);
        co_await undo;
        // Only what is gone from the dictionary counts as removed; the rest stays owned
        // and is withdrawn again next time if it still should be.
        QSet<QUuid> remaining;
        for (const VocabularyTerm& t : vocabulary.terms())
            remaining.insert(t.id);
        for (const QUuid& id : std::as_const(withdrawn))
            if (!remaining.contains(id))
                change.removedIDs.append(id);
        ledger->owned.removeIf([&](const VocabularyTerm& t) { return change.removedIDs.contains(t.id); });
    }

    QStringList fresh;
    for (const QString& p : phrases) {
        const bool owned = std::any_of(
            ledger->owned.cbegin(), ledger->owned.cend(), [&](const VocabularyTerm& t) { return cc::same(t.term, p); });
        // A withdrawn term is not declined, so it is learned again if the user restores the
        // correction.
        if (!owned && !ledger->declined.contains(cc::foldKey(p)))
            fresh << p;
    }
    if (!fresh.isEmpty()) {
        auto learning = vocabulary.learn(fresh);
        change.added = co_await learning;
        // Only terms learn reports as inserted become owned; one that was already there stays
        // outside the ledger.
        ledger->owned.append(change.added);
    }
    if (!change.isEmpty())
        log.info(
            QStringLiteral("Edit reconciled: added %1, removed %2"), change.added.size(), change.removedIDs.size());
    co_return change;
}

} // namespace quorvik
