/*
 * Reads typed fields from JSON objects, returning either the value or an error that says where it
 * went wrong. The optional reads treat missing and null alike through lookup(). The string, object
 * and boolean required reads first test for the key, then call their optional counterpart and turn
 * an empty answer into valueNotFound. Callers pass the path of the containing object; the key is
 * appended when the value itself is at fault.
 */
#include "Utilities/StrictJsonDecoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace quorvik::StrictJson {

namespace {
// A present value that is not null.
std::optional<QJsonValue> lookup(const QJsonObject& object, const QString& key)
{
    // Null and missing merge here, so a caller that must tell them apart has to test for the key
    // first.
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}
} // namespace

Result<QJsonObject> parseObject(const QByteArray& data)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return tl::unexpected(DecodingError::dataCorrupted());
    // Valid JSON of another shape, such as [1], is a type mismatch at the empty path, while text
    // that does not parse is corrupted data.
    if (!document.isObject())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Dictionary"), {}));
    return document.object();
}

Result<QJsonObject> asObject(const QJsonValue& value, const CodingPath& path)
{
    // Here the path is that of the value itself, not of its container, so nothing is appended.
    if (!value.isObject())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Dictionary"), path));
    return value.toObject();
}

Result<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key, const CodingPath& path)
{
    const auto value = lookup(object, key);
    if (!value)
        return std::optional<QString> {};
    if (!value->isString())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("String"), appending(path, key)));
    return std::optional<QString>(value->toString());
}

Result<QString> requiredString(const QJsonObject& object, const QString& key, const CodingPath& path)
{
    // With the path {"user"} and the key "name", a missing key reports {"user"}, since there is no
    // value to point at; a null or a number reports {"user", "name"}.
    if (!object.contains(key))
        return tl::unexpected(DecodingError::keyNotFound(key, path));
    auto value = optionalString(object, key, path);
    if (!value)
        return tl::unexpected(value.error());
    if (!*value)
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("String"), appending(path, key)));
    // The outer level is the Result and the inner one the optional; both were checked above.
    return **value;
}

Result<std::optional<QJsonObject>> optionalObject(const QJsonObject& object, const QString& key, const CodingPath& path)
{
    const auto value = lookup(object, key);
    if (!value)
        return std::optional<QJsonObject> {};
    // asObject() does the type check and already has the full path, so its error is passed on
    // unchanged.
    auto inner = asObject(*value, appending(path, key));
    if (!inner)
        return tl::unexpected(inner.error());
    return std::optional<QJsonObject>(*inner);
}

Result<QJsonObject> requiredObject(const QJsonObject& object, const QString& key, const CodingPath& path)
{
    if (!object.contains(key))
        return tl::unexpected(DecodingError::keyNotFound(key, path));
    auto value = optionalObject(object, key, path);
    if (!value)
        return tl::unexpected(value.error());
    if (!*value)
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("Dictionary"), appending(path, key)));
    return **value;
}

Result<std::optional<bool>> optionalBool(const QJsonObject& object, const QString& key, const CodingPath& path)
{
    const auto value = lookup(object, key);
    if (!value)
        return std::optional<bool> {};
    if (!value->isBool())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Bool"), appending(path, key)));
    return std::optional<bool>(value->toBool());
}

Result<bool> requiredBool(const QJsonObject& object, const QString& key, const CodingPath& path)
{
    if (!object.contains(key))
        return tl::unexpected(DecodingError::keyNotFound(key, path));
    auto value = optionalBool(object, key, path);
    if (!value)
        return tl::unexpected(value.error());
    // Tests whether a value is present, not whether it is true: a stored false passes.
    if (!*value)
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("Bool"), appending(path, key)));
    return **value;
}

Result<std::optional<std::int64_t>> optionalInt64(const QJsonObject& object, const QString& key, const CodingPath& path)
{
    const auto value = lookup(object, key);
    if (!value)
        return std::optional<std::int64_t> {};
    // toInteger gives its default unless the number is exactly a qint64: two different
    // defaults tell a whole number from a fraction or one out of range.
    const qint64 a = value->toInteger(0);
    // 7 gives 7 both times and is accepted; 2.5 gives 0 and then 1, so it fails. A real 0 gives 0
    // twice and passes.
    if (!value->isDouble() || a != value->toInteger(1))
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Int64"), appending(path, key)));
    return std::optional<std::int64_t>(a);
}

Result<std::uint32_t> requiredUnsigned(
    const QJsonObject& object, const QString& key, double max, const QString& typeName, const CodingPath& path)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return tl::unexpected(DecodingError::keyNotFound(key, path));
    if (it->isNull())
        return tl::unexpected(DecodingError::valueNotFound(typeName, appending(path, key)));
    if (!it->isDouble())
        return tl::unexpected(DecodingError::typeMismatch(typeName, appending(path, key)));
    const double v = it->toDouble();
    // Wholeness is tested before range, so the kind of error depends on this order: with max
    // 65535, -1.5 is a type mismatch, while -1 and 65536 are corrupted data.
    if (v != std::floor(v))
        return tl::unexpected(DecodingError::typeMismatch(typeName, appending(path, key)));
    if (v < 0 || v > max)
        return tl::unexpected(DecodingError::dataCorrupted(appending(path, key)));
    // The cast is exact only because v is whole and not negative here, and it needs a max that
    // fits in 32 bits.
    return static_cast<std::uint32_t>(v);
}

} // namespace quorvik::StrictJson
