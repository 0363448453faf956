/*
 * Turns a pending item into one compact JSON object and reads such an object back. Writing goes
 * through from() and then encoded(); reading goes through decode(), which answers a DecodingError
 * for a sidecar it can't accept. Ids stay plain text on both paths, and strictUuid() is the
 * separate step that turns such text into a QUuid.
 */
#include "Stores/SidecarMeta.h"

#include "Utilities/StrictJsonReader.h"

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
    // The shape is tested first because QUuid::fromString also takes other forms, such as an id in
    // braces.
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString reports failure as a null id, which is also the right result for the all-zero
    // text, so a null id is accepted for that text alone.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

SidecarMeta SidecarMeta::from(const PendingItem& item)
{
    SidecarMeta m;
    m.id = item.id.toString(QUuid::WithoutBraces).toUpper();
    // Dividing by 1000.0 keeps the milliseconds as a fraction: 1700000000123 ms becomes
    // 1700000000.123.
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
    // Left unset otherwise, so encoded() writes no key for it.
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
    // The casts to qint64 pick one QJsonValue constructor; where std::int64_t is long, the bare
    // value would be ambiguous between int, qint64 and double.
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
    // Written even when 0, since decode() refuses a sidecar without it.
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
    StrictJsonReader json(data);
    const QJsonObject& o = json.object();

    SidecarMeta m;
    json.take(m.id, requiredString(o, QStringLiteral("id"), {}));

    const QJsonValue created = o.value(QStringLiteral("createdAt"));
    if (!created.isDouble())
        json.fail(DecodingError::typeMismatch(QStringLiteral("Double"), { QStringLiteral("createdAt") }));
    m.createdAt = created.toDouble();
    // A time no capture can have been saved at: the file is not one of ours.
    if (!(m.createdAt >= 0 && m.createdAt <= latestCreatedAt))
        json.fail(DecodingError::dataCorrupted({ QStringLiteral("createdAt") }));

    std::optional<QString> format;
    json.take(format, optionalString(o, QStringLiteral("audioFormat"), {}));
    // The name is mapped only while nothing has failed. An unknown name is a failure, while an
    // absent one leaves audioFormat empty.
    if (!json.failed() && format) {
        m.audioFormat = TranscriptionAudioFormats::fromRawValue(*format);
        if (!m.audioFormat)
            json.fail(DecodingError::dataCorrupted({ QStringLiteral("audioFormat") }));
    }
    json.take(m.durationMs, optionalInt64(o, QStringLiteral("durationMs"), {}));
    json.take(m.appBundleID, optionalString(o, QStringLiteral("appBundleID"), {}));
    std::optional<QJsonObject> policy;
    json.take(policy, optionalObject(o, QStringLiteral("processingPolicy"), {}));
    if (!json.failed() && policy)
        json.take(m.processingPolicy, DictationProcessingPolicy::fromJson(*policy));
    json.take(m.acceptedText, optionalString(o, QStringLiteral("acceptedText"), {}));
    json.take(m.acceptedAIProcessed, optionalBool(o, QStringLiteral("acceptedAIProcessed"), {}));
    std::optional<std::int64_t> attempts;
    json.take(attempts, optionalInt64(o, QStringLiteral("attempts"), {}));
    // The key is read as optional and its absence turned into a failure here; value_or(0) then
    // avoids reading an empty optional.
    if (!attempts)
        json.fail(DecodingError::keyNotFound(QStringLiteral("attempts"), {}));
    m.attempts = attempts.value_or(0);
    json.take(m.lastError, optionalString(o, QStringLiteral("lastError"), {}));
    json.take(m.clientRecordingId, optionalString(o, QStringLiteral("clientRecordingId"), {}));
    json.take(m.historyTextIsDraft, optionalBool(o, QStringLiteral("historyTextIsDraft"), {}));
    return json.result(std::move(m));
}

} // namespace quorvik
