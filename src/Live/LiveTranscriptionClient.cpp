#include "Live/LiveTranscriptionClient.h"

#include "Utilities/StrictJsonDecoding.h"

#include <QStringDecoder>

namespace quorvik {

namespace {
QByteArray queryItem(const QString& name, const QString& value)
{
    return QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
}
} // namespace

QUrl LiveTranscriptionClient::connectionURL(const QUrl& endpoint, const QStringList& vocabulary)
{
    if (!endpoint.isValid())
        return endpoint;
    QByteArrayList items;
    const QString existing = endpoint.query(QUrl::FullyEncoded);
    if (!existing.isEmpty())
        items.append(existing.toUtf8());
    items.append(queryItem(QStringLiteral("long_window"), QStringLiteral("1")));
    for (const QString& term : vocabulary)
        items.append(queryItem(QStringLiteral("vocab"), term));
    QUrl url = endpoint;
    url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
    if (!url.isValid())
        return endpoint;
    return url;
}

std::optional<LiveTranscriptionClient::ServerMessage> LiveTranscriptionClient::decodeFrame(const QString& text)
{
    if (!text.isValidUtf16())
        return std::nullopt;
    const auto object = StrictJson::parseObject(text.toUtf8());
    if (!object)
        return std::nullopt;
    auto message = ServerMessage::decode(*object);
    if (!message)
        return std::nullopt;
    return std::move(*message);
}

std::optional<QString> LiveTranscriptionClient::binaryFrameText(const QByteArray& bytes)
{
    // QString::fromUtf8 would replace bad bytes silently.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

LiveTranscriptionError LiveTranscriptionClient::prepareFailure(
    std::optional<int> upgradeStatus, const std::optional<QString>& serverErrorCode, std::optional<int> closeCode)
{
    if (upgradeStatus == 402)
        return LiveTranscriptionError::usageLimitReached();
    if (serverErrorCode == QStringLiteral("usage_limit_reached"))
        return LiveTranscriptionError::usageLimitReached();
    if (closeCode == 4402)
        return LiveTranscriptionError::usageLimitReached();
    return LiveTranscriptionError::connectFailed();
}

} // namespace quorvik
