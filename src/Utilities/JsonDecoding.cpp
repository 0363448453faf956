/*
 * Turns a decoding failure into a short text and reads single fields that may be absent. The text
 * depends on the kind alone, so path, expected type and missing key stay out of it.
 */
#include "Utilities/JsonDecoding.h"

namespace quorvik {

QString DecodingError::description() const
{
    switch (kind) {
    case Kind::typeMismatch:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    case Kind::valueNotFound:
    case Kind::keyNotFound:
        return QStringLiteral("The data couldn't be read because it is missing.");
    case Kind::dataCorrupted:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    }
    return {};
}

std::optional<QString> decodeLenientString(const QJsonObject& object, const QString& key)
{
    // A missing key yields an undefined value, which fails the type test just as null does.
    const QJsonValue v = object.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<double> decodeLenientDouble(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    // isDouble() holds for whole numbers too, so 3 gives 3.0, while the string "3" gives nothing.
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<bool> decodeLenientBool(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

} // namespace quorvik
