#include "Stores/SidecarMeta.h"

#include "Utilities/StrictJsonDecoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace quorvik {

namespace {

// 9999-12-31T23:59:59Z, in seconds since 1970.
constexpr double latestCreatedAt = 253402300799.0;

} // namespace

std::optional<QUuid> SidecarMeta::strictUuid(const QString& text)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

SidecarMeta SidecarMeta::from(const PendingItem& item)
{
    SidecarMeta m;
    m.id = item.id.toString(QUuid::WithoutBraces).toUpper();
    m.createdAt = double(item.createdAt.toMSecsSinceEpoch()) / 1000.0;
    m.audioFormat = item.audioFormat;
    m.durationMs = item.durationMs;
    m.appBundleID = item.appBundleID;
    m.processingPolicy = item.processingPolicy;
    m.acceptedText = item.acceptedText;
    m.acceptedAIProcessed = item.acceptedAIProcessed;
    m.attempts = item.attempts;
    m.lastError = item.lastError;
    if (item.clientRecordingId)
        m.clientRecordingId = item.clientRecordingId->toString(QUuid::WithoutBraces).toUpper();
    if (item.historyTextIsDraft)
        m.historyTextIsDraft = true;
    return m;
}

QByteArray SidecarMeta::encoded() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("createdAt"), createdAt);
    if (audioFormat)
        o.insert(QStringLiteral("audioFormat"), TranscriptionAudioFormats::rawValue(*audioFormat));
    if (durationMs)
        o.insert(QStringLiteral("durationMs"), qint64(*durationMs));
    if (appBundleID)
        o.insert(QStringLiteral("appBundleID"), *appBundleID);
    if (processingPolicy)
        o.insert(QStringLiteral("processingPolicy"), processingPolicy->toJson());
    if (acceptedText)
        o.insert(QStringLiteral("acceptedText"), *acceptedText);
    if (acceptedAIProcessed)
        o.insert(QStringLiteral("acceptedAIProcessed"), *acceptedAIProcessed);
    o.insert(QStringLiteral("attempts"), qint64(attempts));
    if (lastError)
        o.insert(QStringLiteral("lastError"), *lastError);
    if (clientRecordingId)
        o.insert(QStringLiteral("clientRecordingId"), *clientRecordingId);
    if (historyTextIsDraft)
        o.insert(QStringLiteral("historyTextIsDraft"), *historyTextIsDraft);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

tl::expected<SidecarMeta, DecodingError> SidecarMeta::decode(const QByteArray& data)
{
    using namespace StrictJson;
    const auto object = parseObject(data);
    if (!object)
        return tl::unexpected(object.error());
    const QJsonObject& o = *object;

    SidecarMeta m;
    std::optional<DecodingError> failure;
    const auto take = [&failure](auto& field, auto result) {
        if (failure)
            return;
        if (result)
            field = std::move(*result);
        else
            failure = result.error();
    };
    take(m.id, requiredString(o, QStringLiteral("id"), {}));

    const QJsonValue created = o.value(QStringLiteral("createdAt"));
    if (!failure && !created.isDouble())
        failure = DecodingError::typeMismatch(QStringLiteral("Double"), { QStringLiteral("createdAt") });
    m.createdAt = created.toDouble();
    // A time no capture can have been saved at: the file is not one of ours.
    if (!failure && !(m.createdAt >= 0 && m.createdAt <= latestCreatedAt))
        failure = DecodingError::dataCorrupted({ QStringLiteral("createdAt") });

    std::optional<QString> format;
    take(format, optionalString(o, QStringLiteral("audioFormat"), {}));
    if (!failure && format) {
        m.audioFormat = TranscriptionAudioFormats::fromRawValue(*format);
        if (!m.audioFormat)
            failure = DecodingError::dataCorrupted({ QStringLiteral("audioFormat") });
    }
    take(m.durationMs, optionalInt64(o, QStringLiteral("durationMs"), {}));
    take(m.appBundleID, optionalString(o, QStringLiteral("appBundleID"), {}));
    std::optional<QJsonObject> policy;
    take(policy, optionalObject(o, QStringLiteral("processingPolicy"), {}));
    if (!failure && policy) {
        auto decoded = DictationProcessingPolicy::fromJson(*policy);
        if (decoded)
            m.processingPolicy = *decoded;
        else
            failure = decoded.error();
    }
    take(m.acceptedText, optionalString(o, QStringLiteral("acceptedText"), {}));
    take(m.acceptedAIProcessed, optionalBool(o, QStringLiteral("acceptedAIProcessed"), {}));
    std::optional<std::int64_t> attempts;
    take(attempts, optionalInt64(o, QStringLiteral("attempts"), {}));
    if (!failure && !attempts)
        failure = DecodingError::keyNotFound(QStringLiteral("attempts"), {});
    m.attempts = attempts.value_or(0);
    take(m.lastError, optionalString(o, QStringLiteral("lastError"), {}));
    take(m.clientRecordingId, optionalString(o, QStringLiteral("clientRecordingId"), {}));
    take(m.historyTextIsDraft, optionalBool(o, QStringLiteral("historyTextIsDraft"), {}));
    if (failure)
        return tl::unexpected(*failure);
    return m;
}

} // namespace quorvik
