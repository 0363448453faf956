#pragma once

#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>

namespace quorvik {

// Strict reads for records with required keys: a required key that is missing, null
// or of another type fails the whole record; an optional key that is missing or null
// is absent, but one of another type fails too. Errors carry the path, never values.
namespace StrictJson {

template <typename T> using Result = tl::expected<T, DecodingError>;

// The body as one JSON object; not JSON at all is "data corrupted".
Result<QJsonObject> parseObject(const QByteArray& data);

Result<QString> requiredString(const QJsonObject& object, const QString& key, const CodingPath& path);
Result<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key, const CodingPath& path);
Result<QJsonObject> requiredObject(const QJsonObject& object, const QString& key, const CodingPath& path);
Result<std::optional<QJsonObject>> optionalObject(
    const QJsonObject& object, const QString& key, const CodingPath& path);

// Required Boolean: missing, null or another type fails.
Result<bool> requiredBool(const QJsonObject& object, const QString& key, const CodingPath& path);
// Optional Boolean: absent or null gives nothing, any other type fails.
Result<std::optional<bool>> optionalBool(const QJsonObject& object, const QString& key, const CodingPath& path);
// Optional 64-bit integer: absent or null gives nothing; a number with a fraction, one
// outside the 64-bit range, or a value of another type (a numeric string too) fails.
// QJsonValue::isDouble() holds for every number, so wholeness is checked here.
Result<std::optional<std::int64_t>> optionalInt64(
    const QJsonObject& object, const QString& key, const CodingPath& path);

// A whole, non-negative number no larger than `max`, read as the named type
// ("UInt16", ...); a fraction is a type mismatch, a value out of range corrupted data.
Result<std::uint32_t> requiredUnsigned(
    const QJsonObject& object, const QString& key, double max, const QString& typeName, const CodingPath& path);

// A value known to be present, which must be an object.
Result<QJsonObject> asObject(const QJsonValue& value, const CodingPath& path);

inline CodingPath appending(CodingPath path, const QString& key)
{
    path.append(key);
    return path;
}

} // namespace StrictJson
} // namespace quorvik
