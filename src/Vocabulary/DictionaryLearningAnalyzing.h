#pragma once

#include "Vocabulary/VocabularyTerm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace quorvik {

// Correction learning as History editing uses it: learns the terms of one saved edit.
class DictionaryLearningAnalyzing {
public:
    virtual ~DictionaryLearningAnalyzing() = default;

    // Readies the spell checker before an edit begins; cheap to repeat.
    virtual void prepare() = 0;
    // The terms learned from the edit, possibly none. Never fails.
    virtual QCoro::Task<QList<VocabularyTerm>> analyze(QString original, QString edited) = 0;
};

} // namespace quorvik
