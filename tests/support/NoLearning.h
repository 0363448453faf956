#pragma once

#include "Vocabulary/DictionaryLearningAnalyzing.h"

namespace quorvik::test {

// Correction learning that learns nothing, for History tests that do not edit.
struct NoLearning final : DictionaryLearningAnalyzing {
    void prepare() override { }
    QCoro::Task<QList<VocabularyTerm>> analyze(QString, QString) override { co_return {}; }
};

} // namespace quorvik::test
