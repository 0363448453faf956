/*
 * Writes a processing policy as a flat JSON object and reads it back strictly. Both directions
 * share the key constants, so fromJson() looks for exactly what toJson() writes. Reading goes
 * through one helper for booleans and one for string lists, and the first error ends it and is
 * returned unchanged.
 */
#include "Live/DictationProcessingPolicy.h"

#include "Utilities/StrictJsonDecoding.h"

#include <QJsonArray>

namespace quorvik {

namespace {

// These spellings are the written format: after a rename, objects written earlier would fail with
// keyNotFound.
const QString cleanupKey = QStringLiteral("cleanupRequested");
const QString fillerEnabledKey = QStringLiteral("fillerWordsEnabled");
const QString fillerWordsKey = QStringLiteral("fillerWords");
const QString vocabularyKey = QStringLiteral("vocabulary");

tl::expected<bool, DecodingError> requiredBool(const QJsonObject& object, const QString& key)
{
    // Absence is ruled out first, so an empty optional further down cannot stand for a missing
    // key.
    if (!object.contains(key))
        return tl::unexpected(DecodingError::keyNotFound(key, {}));
    const auto value = StrictJson::optionalBool(object, key, {});
    if (!value)
        return tl::unexpected(value.error());
    if (!*value)
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("Bool"), { key }));
    // The first * opens the expected, the second the optional; both were checked above.
    return **value;
}

tl::expected<QStringList, DecodingError> requiredStrings(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return tl::unexpected(DecodingError::keyNotFound(key, {}));
    // Tested before isArray(), which a null would fail too and then be reported as a type
    // mismatch.
    if (it->isNull())
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("Array<String>"), { key }));
    if (!it->isArray())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Array<String>"), { key }));
    const QJsonArray array = it->toArray();
    QStringList strings;
    strings.reserve(array.size());
    for (int i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        // The index goes into the error's path: ["um", 3] under "fillerWords" fails at
        // fillerWords, 1. An empty array is valid.
        if (!element.isString())
            return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("String"), { key, i }));
        strings.append(element.toString());
    }
    return strings;
}

} // namespace

QJsonObject DictationProcessingPolicy::toJson() const
{
    return QJsonObject {
        { cleanupKey, cleanupRequested },
        { fillerEnabledKey, fillerWordsEnabled },
        { fillerWordsKey, QJsonArray::fromStringList(fillerWords) },
        { vocabularyKey, QJsonArray::fromStringList(vocabulary) },
    };
}

tl::expected<DictationProcessingPolicy, DecodingError> DictationProcessingPolicy::fromJson(const QJsonObject& object)
{
    // With several bad keys, the order of these reads decides which error the caller sees.
    const auto cleanup = requiredBool(object, cleanupKey);
    if (!cleanup)
        return tl::unexpected(cleanup.error());
    const auto fillerEnabled = requiredBool(object, fillerEnabledKey);
    if (!fillerEnabled)
        return tl::unexpected(fillerEnabled.error());
    auto filler = requiredStrings(object, fillerWordsKey);
    if (!filler)
        return tl::unexpected(filler.error());
    auto vocabulary = requiredStrings(object, vocabularyKey);
    if (!vocabulary)
        return tl::unexpected(vocabulary.error());
    // Filled by position: swapping the two booleans or the two lists would still compile.
    return DictationProcessingPolicy { *cleanup, *fillerEnabled, std::move(*filler), std::move(*vocabulary) };
}

} // namespace quorvik
