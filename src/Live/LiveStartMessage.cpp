/*
 * Builds the start frame's JSON after checking the caller's strings for valid UTF-16. The fixed
 * members go in together, and the two optional ones are inserted only when they hold a value.
 */
#include "Live/LiveStartMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvik {

namespace {
// True for an empty list, so a capture without filler words or vocabulary still encodes, with
// empty arrays.
bool allValid(const QStringList& strings)
{
    return std::all_of(strings.begin(), strings.end(), [](const QString& s) { return s.isValidUtf16(); });
}
} // namespace

std::optional<QString> LiveStartMessage::encoded() const
{
    // QJsonDocument writes an unpaired surrogate as a lone escape instead of failing.
    if (!allValid(fillerWords) || !allValid(vocabulary) || (app_bundle_id && !app_bundle_id->isValidUtf16()))
        return std::nullopt;
    QJsonObject object {
        { QStringLiteral("type"), type },
        { QStringLiteral("encoding"), encoding },
        { QStringLiteral("sample_rate"), sample_rate },
        { QStringLiteral("channels"), channels },
        { QStringLiteral("cleanup"), cleanup },
        { QStringLiteral("fillerWords"), QJsonArray::fromStringList(fillerWords) },
        { QStringLiteral("vocabulary"), QJsonArray::fromStringList(vocabulary) },
    };
    if (app_bundle_id)
        object.insert(QStringLiteral("app_bundle_id"), *app_bundle_id);
    // QUuid writes its hex digits in lower case, hence toUpper(): 8-4-4-4-12 digits with hyphens
    // and no braces.
    if (clientRecordingId)
        object.insert(QStringLiteral("clientRecordingId"), clientRecordingId->toString(QUuid::WithoutBraces).toUpper());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace quorvik
