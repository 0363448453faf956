#pragma once

#include "Logging/Logger.h"
#include "Vocabulary/VocabularyTerm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace quorvik {

class DictionaryPhraseFinding;
class LearnedTermsLedger;
class VocabularyManaging;

// Keeps the dictionary in step with the user's edits of a pasted text: phrases the
// user corrected into the text become learned terms, and terms the same watch learned
// are withdrawn when the user takes the correction back. It keeps nothing between
// calls; a watch's memory is its ledger. Main thread; `analyzer` and `vocabulary` must
// outlive every call.
class LearnedTermsReconciler {
public:
    struct Change {
        QList<VocabularyTerm> added; // inserted now, in the dictionary's order
        QList<QUuid> removedIDs; // withdrawn now and gone from the dictionary
        bool isEmpty() const { return added.isEmpty() && removedIDs.isEmpty(); }
    };

    LearnedTermsReconciler(DictionaryPhraseFinding& analyzer, VocabularyManaging& vocabulary);

    // Brings the dictionary in step with `edited`, the pasted `original` as the user
    // left it. `beforeChanges` is awaited exactly once, after the analysis and before
    // anything changes. Calls for one ledger must not overlap. Never fails: the change
    // says only what really happened to the dictionary.
    QCoro::Task<Change> reconcile(QString original, QString edited, std::shared_ptr<LearnedTermsLedger> ledger,
        std::function<QCoro::Task<>()> beforeChanges);

    // Whether the text holds the phrase's space-separated words as a run of whole
    // words, exactly (letter case counts).
    static bool textContains(const QString& text, const QString& phrase);

private:
    Logger m_log { LogCategory::dictionaryLearning };
    DictionaryPhraseFinding& m_analyzer;
    VocabularyManaging& m_vocabulary;
};

} // namespace quorvik
