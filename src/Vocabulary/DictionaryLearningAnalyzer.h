#pragma once

#include "Logging/Logger.h"
#include "Vocabulary/DictionaryLearningAnalyzing.h"
#include "Vocabulary/DictionaryPhraseFinding.h"

#include <QObject>

namespace quorvik {

class KnownWordsChecking;
class VocabularyManaging;

// Turns a user's correction of a dictated text into dictionary terms: the correction
// learner names the spellings to look up, the spell checker is asked once, the
// learner picks at most three phrases, and (for analyze) the dictionary learns them.
// The log says only how an analysis ended, in counts; no word of the text. The
// learning setting is the callers' to test. Main thread; `vocabulary` and
// `dictionary` must outlive it.
class DictionaryLearningAnalyzer final : public QObject,
                                         public DictionaryLearningAnalyzing,
                                         public DictionaryPhraseFinding {
    Q_OBJECT
public:
    DictionaryLearningAnalyzer(
        VocabularyManaging& vocabulary, KnownWordsChecking& dictionary, QObject* parent = nullptr);

    void prepare() override;
    QCoro::Task<QList<VocabularyTerm>> analyze(QString original, QString edited) override;
    QCoro::Task<QStringList> phrases(QString original, QString edited, QSet<QString> ownTerms) override;

private:
    Logger m_log { LogCategory::dictionaryLearning };
    VocabularyManaging& m_vocabulary;
    KnownWordsChecking& m_dictionary;
};

} // namespace quorvik
