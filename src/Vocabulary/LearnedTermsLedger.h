#pragma once

#include "Vocabulary/VocabularyTerm.h"

#include <QList>
#include <QSet>
#include <QString>

namespace quorvik {

// The memory of one post-paste watch: the terms it learned and still owns, and the
// texts it must not learn again. Main thread; starts empty with its watch.
class LearnedTermsLedger {
public:
    // In the order learned. After settling, each is in the dictionary unchanged.
    QList<VocabularyTerm> owned;
    // Lower-cased (and composed) texts the user took away during the watch; only grows.
    QSet<QString> declined;
};

} // namespace quorvik
