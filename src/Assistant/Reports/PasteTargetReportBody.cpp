/*
 * Builds the report's JSON from the inside out: the nested App and Focus objects write themselves,
 * and the outer body inserts them under their keys. Optional fields pass through one helper or an
 * equal test, so absent values add no key.
 */
#include "Assistant/Reports/PasteTargetReportBody.h"

namespace quorvik {

namespace {

// Tests for presence, not for content: a textLength of 0 or an empty string is still written.
template <typename T> void insertIfPresent(QJsonObject& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

} // namespace

QJsonObject PasteTargetReportBody::App::toJson() const
{
    QJsonObject object;
    insertIfPresent(object, "bundleId", bundleId);
    insertIfPresent(object, "name", name);
    insertIfPresent(object, "version", version);
    return object;
}

QJsonObject PasteTargetReportBody::Focus::toJson() const
{
    // The one focus field that is written even when nothing else is known.
    QJsonObject object { { QStringLiteral("editable"), editable } };
    insertIfPresent(object, "role", role);
    insertIfPresent(object, "subrole", subrole);
    return object;
}

QJsonObject PasteTargetReportBody::toJson() const
{
    QJsonObject object {
        { QStringLiteral("clientRecordingId"), clientRecordingId.toString(QUuid::WithoutBraces).toUpper() },
        { QStringLiteral("outcome"), outcome },
    };
    insertIfPresent(object, "failureReason", failureReason);
    // An App that is present but has no fields set yields an empty object, which the receiver can
    // tell from a missing key.
    if (startApp)
        object.insert(QStringLiteral("startApp"), startApp->toJson());
    if (targetApp)
        object.insert(QStringLiteral("targetApp"), targetApp->toJson());
    if (focus)
        object.insert(QStringLiteral("focus"), focus->toJson());
    insertIfPresent(object, "webDomain", webDomain);
    insertIfPresent(object, "textLength", textLength);
    insertIfPresent(object, "fieldCharDelta", fieldCharDelta);
    insertIfPresent(object, "verifyDelayMs", verifyDelayMs);
    return object;
}

} // namespace quorvik
