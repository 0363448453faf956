#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

namespace quorvik {

// The system spell checker as correction learning asks it: which of these spellings
// are ordinary known words. Lives on the main thread.
class KnownWordsChecking {
public:
    virtual ~KnownWordsChecking() = default;

    // Takes hold of the checker now, so that the first analysis does not pay for it.
    // Cheap after the first call.
    virtual void prepare() = 0;
    // The members of `words` the system dictionary knows. A word with a space in it is
    // known when no word in it is misspelled; empty words and words with a line break
    // are never known. Never fails.
    virtual QCoro::Task<QSet<QString>> knownWords(QSet<QString> words) = 0;
};

} // namespace quorvik
