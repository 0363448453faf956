/*
 * Converts a dictionary entry to and from its cached JSON object and builds the text form used in
 * requests. Decoding goes field by field and returns at the first bad one with an error, except
 * for the source, which falls back to manual. expansion() decides whether a replacement counts and
 * wireForm() follows it, whereas toJson() writes the replacement untrimmed, so a blank one is
 * still cached.
 */
#include "Vocabulary/VocabularyTerm.h"

#include "Utilities/StrictJsonDecoding.h"
#include "Utilities/TextUnits.h"

#include <QRegularExpression>

#include <cmath>

namespace quorvik {

std::optional<QString> VocabularyTerm::expansion() const
{
    if (!replacement)
        return std::nullopt;
    QString trimmed = TextUnits::trimWhitespaceAndNewlines(*replacement);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString VocabularyTerm::wireForm() const
{
    if (const auto e = expansion())
        return term + QStringLiteral(" -> ") + *e;
    return term;
}

QJsonObject VocabularyTerm::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    o.insert(QStringLiteral("term"), term);
    if (replacement)
        o.insert(QStringLiteral("replacement"), *replacement);
    o.insert(QStringLiteral("isFavorite"), isFavorite);
    // Subtracts in whole milliseconds before dividing, which keeps the fraction: 978307201500 ms
    // since 1970 leaves 1500, stored as 1.5.
    o.insert(QStringLiteral("createdAt"), double(createdAt.toMSecsSinceEpoch() - referenceDateOffset * 1000) / 1000.0);
    o.insert(QStringLiteral("source"), rawValue(source));
    return o;
}

tl::expected<VocabularyTerm, DecodingError> VocabularyTerm::fromJson(const QJsonObject& object, const CodingPath& path)
{
    VocabularyTerm t;

    const auto idText = StrictJson::requiredString(object, QStringLiteral("id"), path);
    if (!idText)
        return tl::unexpected(idText.error());
    const auto id = parseCanonicalUuid(*idText);
    if (!id)
        return tl::unexpected(DecodingError::dataCorrupted(StrictJson::appending(path, QStringLiteral("id"))));
    t.id = *id;

    const auto term = StrictJson::requiredString(object, QStringLiteral("term"), path);
    if (!term)
        return tl::unexpected(term.error());
    t.term = *term;

    // Two layers: the outer one reports a decoding failure and ends the read, the inner one is
    // merely an absent replacement.
    const auto replacement = StrictJson::optionalString(object, QStringLiteral("replacement"), path);
    if (!replacement)
        return tl::unexpected(replacement.error());
    t.replacement = *replacement;

    const QString favoriteKey = QStringLiteral("isFavorite");
    // Checked before optionalBool, so that an empty result below means a null value and not a
    // missing key.
    if (!object.contains(favoriteKey))
        return tl::unexpected(DecodingError::keyNotFound(favoriteKey, path));
    const auto favorite = StrictJson::optionalBool(object, favoriteKey, path);
    if (!favorite)
        return tl::unexpected(favorite.error());
    if (!*favorite)
        return tl::unexpected(
            DecodingError::valueNotFound(QStringLiteral("Bool"), StrictJson::appending(path, favoriteKey)));
    t.isFavorite = **favorite;

    const QString createdKey = QStringLiteral("createdAt");
    const QJsonValue created = object.value(createdKey);
    if (created.isUndefined())
        return tl::unexpected(DecodingError::keyNotFound(createdKey, path));
    if (created.isNull())
        return tl::unexpected(
            DecodingError::valueNotFound(QStringLiteral("Double"), StrictJson::appending(path, createdKey)));
    if (!created.isDouble())
        return tl::unexpected(
            DecodingError::typeMismatch(QStringLiteral("Double"), StrictJson::appending(path, createdKey)));
    // Rounded, not truncated: a fraction such as 0.001 has no exact double and could otherwise
    // land one millisecond low.
    const double seconds = created.toDouble() + double(referenceDateOffset);
    t.createdAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);

    t.source = vocabularyTermSource(decodeLenientString(object, QStringLiteral("source")));
    return t;
}

std::optional<QUuid> parseCanonicalUuid(const QString& text)
{
    // The shape is tested first because QUuid::fromString also accepts text in braces.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString reports failure as a null id, so a null result counts only when the text spells
    // that id out.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

} // namespace quorvik
