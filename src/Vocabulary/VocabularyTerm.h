#pragma once

#include "Utilities/JsonDecoding.h"
#include "Vocabulary/VocabularyTermSource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <tl/expected.hpp>

#include <optional>

namespace quorvik {

// One entry of the personal dictionary: a word the recogniser is to know as written
// (no replacement), or a misheard word and what it is to be written as.
struct VocabularyTerm {
    QUuid id; // the backend row's id
    QString term; // as stored; never trimmed here
    std::optional<QString> replacement;
    bool isFavorite = false;
    QDateTime createdAt;
    VocabularyTermSource source = VocabularyTermSource::manual;

    bool operator==(const VocabularyTerm&) const = default;

    // The replacement trimmed at both ends; nothing when absent or blank.
    std::optional<QString> expansion() const;
    // "term -> replacement" when the trimmed replacement is not empty, else the term.
    QString wireForm() const;

    // The cached form: "id" (upper case), "term", "replacement" (only when set),
    // "isFavorite", "createdAt" (seconds since 2001-01-01 UTC, with the fraction), "source".
    QJsonObject toJson() const;
    // Reads the cached form: "id" in either case, "term", "isFavorite" and "createdAt"
    // are required; "replacement" may be missing or null; "source" is read leniently.
    [[nodiscard]] static tl::expected<VocabularyTerm, DecodingError> fromJson(
        const QJsonObject& object, const CodingPath& path = {});

    // 2001-01-01 00:00:00 UTC in seconds since 1970: the epoch of cached dates.
    static constexpr qint64 referenceDateOffset = 978'307'200;
};

// The canonical 8-4-4-4-12 form of a UUID in either case; nothing for anything else
// (braces, other lengths, stray characters).
std::optional<QUuid> parseCanonicalUuid(const QString& text);

} // namespace quorvik
