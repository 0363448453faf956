#pragma once

#include <QString>

namespace quorvik {

// What the Dictionary screen's list card says when it has no rows to show: the
// dictionary is empty, or nothing in it matches the search text.
namespace DictionaryEmptyState {

enum class Kind { noTerms, noMatches };

QString glyph(Kind kind);
QString title(Kind kind);
QString actionTitle(Kind kind);
// For `noMatches` the query as typed (quoted trimmed); for `noTerms` the wording
// depends on whether corrections are learned as dictionary words.
QString message(Kind kind, const QString& query, bool learnsFromEdits);

} // namespace DictionaryEmptyState
} // namespace quorvik
