#include "Backend/ErrorEnvelope.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

namespace quorvik {

std::optional<QString> ErrorEnvelope::decode(const QByteArray& body)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

std::optional<QString> ErrorEnvelope::said(const QByteArray& body)
{
    const std::optional<QString> decoded = decode(body);
    if (!decoded || decoded->trimmed().isEmpty())
        return std::nullopt;
    return bounded(decoded->trimmed());
}

QString ErrorEnvelope::bodyText(const QByteArray& body)
{
    // Stateless: a body that ends inside a character is invalid, not a character to come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    return text;
}

QString ErrorEnvelope::bounded(const QString& text)
{
    if (text.size() <= maxMessageLength)
        return text;
    qsizetype cut = maxMessageLength - 1; // room for the ellipsis
    if (text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString ErrorEnvelope::message(const QByteArray& body, const QString& fallback)
{
    return bounded(decode(body).value_or(fallback));
}

} // namespace quorvik
