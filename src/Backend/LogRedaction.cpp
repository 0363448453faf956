#include "Backend/LogRedaction.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvik::LogRedaction {

namespace {

bool isCodeScalar(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_';
}

bool isKeyScalar(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

bool isWordScalar(char32_t c)
{
    return isKeyScalar(c) || c == U'.' || c == U':' || c == U'-';
}

template <typename Pred> bool allScalars(const QString& text, Pred pred)
{
    const QList<uint> scalars = text.toUcs4();
    if (scalars.isEmpty() || scalars.size() > 64)
        return false;
    for (uint c : scalars)
        if (!pred(static_cast<char32_t>(c)))
            return false;
    return true;
}

} // namespace

std::optional<QString> code(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString lowered = text->toLower();
    if (!allScalars(lowered, isCodeScalar))
        return std::nullopt;
    return lowered;
}

QString codeField(const std::optional<QString>& text)
{
    if (!text)
        return QStringLiteral("none");
    return code(text).value_or(QStringLiteral("other"));
}

std::optional<QString> serverErrorCode(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    if (auto c = code(decodeLenientString(object, QStringLiteral("code"))))
        return c;
    return code(decodeLenientString(object, QStringLiteral("error")));
}

QString bodySummary(const QByteArray& body)
{
    return QStringLiteral("bytes=") + QString::number(body.size()) + QStringLiteral(" code=")
        + serverErrorCode(body).value_or(QStringLiteral("none"));
}

QString serverWord(const QString& text)
{
    return allScalars(text, isWordScalar) ? text : QStringLiteral("other");
}

QString errorCode(const NetworkError& error)
{
    if (error.code == NetworkError::Cancelled)
        return QStringLiteral("cancelled");
    return QStringLiteral("url_error_") + QString::number(error.code);
}

QString errorCode(const CancellationError&)
{
    return QStringLiteral("cancelled");
}

QString errorCode(const DecodingError&)
{
    return QStringLiteral("decoding_failed");
}

QString path(const CodingPath& codingPath)
{
    if (codingPath.isEmpty())
        return QStringLiteral("root");
    QStringList parts;
    parts.reserve(codingPath.size());
    for (const CodingKey& key : codingPath) {
        if (const int* index = std::get_if<int>(&key)) {
            parts << u'[' + QString::number(*index) + u']';
        } else {
            const QString& name = std::get<QString>(key);
            parts << (allScalars(name, isKeyScalar) ? name : QStringLiteral("?"));
        }
    }
    return parts.join(u'.');
}

QString decodingFailure(const DecodingError& error)
{
    switch (error.kind) {
    case DecodingError::Kind::typeMismatch:
        return QStringLiteral("type_mismatch(") + error.expectedType + QStringLiteral(") path=") + path(error.path);
    case DecodingError::Kind::valueNotFound:
        return QStringLiteral("value_not_found(") + error.expectedType + QStringLiteral(") path=") + path(error.path);
    case DecodingError::Kind::keyNotFound: {
        CodingPath full = error.path;
        full.append(error.missingKey);
        return QStringLiteral("key_not_found path=") + path(full);
    }
    case DecodingError::Kind::dataCorrupted:
        return QStringLiteral("data_corrupted path=") + path(error.path);
    }
    return QStringLiteral("decoding_error");
}

} // namespace quorvik::LogRedaction
