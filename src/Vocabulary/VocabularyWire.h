#pragma once

#include "Vocabulary/VocabularyTerm.h"

#include <QList>
#include <QStringList>

namespace quorvik {

// The keyterms sent with every transcription, clean-up and live request.
namespace VocabularyWire {

inline constexpr qsizetype maxKeyterms = 100;
inline constexpr qsizetype maxKeytermLength = 80; // user-perceived characters

// The trimmed wire forms in wire order: at most 100, none empty or longer than 80
// characters (an over-long joined form is skipped whole), no two equal ignoring case
// (the first in wire order wins). The input is not changed.
QStringList keyterms(const QList<VocabularyTerm>& terms);

} // namespace VocabularyWire
} // namespace quorvik
