#pragma once

#include <QString>

#include <optional>

namespace quorvik {

// Who created a dictionary entry: the user, or learning from the user's corrections.
enum class VocabularyTermSource { manual, learned };

// "manual" or "learned".
QString rawValue(VocabularyTermSource source);
// Anything but exactly "learned" reads as manual: an unknown word never fails a read.
VocabularyTermSource vocabularyTermSource(const std::optional<QString>& raw);

} // namespace quorvik
