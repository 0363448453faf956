#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quorvik {

// Correction learning as the post-paste edit watcher uses it: the phrases of an edit
// worth learning, without learning them.
class DictionaryPhraseFinding {
public:
    virtual ~DictionaryPhraseFinding() = default;

    virtual void prepare() = 0;
    // At most three learnable phrases, judged against the dictionary's current terms;
    // terms whose lower-cased text is in `ownTerms` count as not in the dictionary.
    // Changes nothing; never fails.
    virtual QCoro::Task<QStringList> phrases(QString original, QString edited, QSet<QString> ownTerms) = 0;
};

} // namespace quorvik
