/*
 * Maps the source of an entry to its stored word and back, with manual as the fallback in both
 * directions.
 */
#include "Vocabulary/VocabularyTermSource.h"

namespace quorvik {

QString rawValue(VocabularyTermSource source)
{
    return source == VocabularyTermSource::learned ? QStringLiteral("learned") : QStringLiteral("manual");
}

VocabularyTermSource vocabularyTermSource(const std::optional<QString>& raw)
{
    return raw && *raw == u"learned" ? VocabularyTermSource::learned : VocabularyTermSource::manual;
}

} // namespace quorvik
