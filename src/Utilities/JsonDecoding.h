#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace quorvik {

// One step of the path to a value inside a JSON document: a key or an array index.
using CodingKey = std::variant<QString, int>;
using CodingPath = QList<CodingKey>;

// Why a JSON body could not be read as the record we expected. It names the kind of
// failure and where it happened, never the values themselves.
struct DecodingError {
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    Kind kind = Kind::dataCorrupted;
    QString expectedType; // for type mismatch and value not found, e.g. "String"
    CodingPath path; // where it happened; for a missing key, the path to its container
    QString missingKey; // for key not found

    bool operator==(const DecodingError&) const = default;

    static DecodingError typeMismatch(QString type, CodingPath path)
    {
        return { Kind::typeMismatch, std::move(type), std::move(path), {} };
    }
    static DecodingError valueNotFound(QString type, CodingPath path)
    {
        return { Kind::valueNotFound, std::move(type), std::move(path), {} };
    }
    static DecodingError keyNotFound(QString key, CodingPath path)
    {
        return { Kind::keyNotFound, {}, std::move(path), std::move(key) };
    }
    static DecodingError dataCorrupted(CodingPath path = {})
    {
        return { Kind::dataCorrupted, {}, std::move(path), {} };
    }

    // A short text for messages ("The data couldn't be read because it is missing.").
    QString description() const;
};

// Lenient field reads: a missing key, a null or a value of another type gives nothing.
std::optional<QString> decodeLenientString(const QJsonObject& object, const QString& key);
std::optional<double> decodeLenientDouble(const QJsonObject& object, const QString& key);
std::optional<bool> decodeLenientBool(const QJsonObject& object, const QString& key);

} // namespace quorvik
