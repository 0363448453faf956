/*
 * Builds the prepare frame's JSON from the struct's fields, once each vocabulary term has proved
 * to be valid UTF-16.
 */
#include "Live/LivePrepareMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvik {

std::optional<QString> LivePrepareMessage::encoded() const
{
    // QJsonDocument writes an unpaired surrogate as a lone escape instead of failing.
    for (const QString& term : vocabulary) {
        if (!term.isValidUtf16())
            return std::nullopt;
    }
    // QJsonObject keeps its members sorted by key, so the frame does not follow the order written
    // here.
    const QJsonObject object {
        { QStringLiteral("type"), type },
        { QStringLiteral("prewarm_provider"), prewarm_provider },
        { QStringLiteral("encoding"), encoding },
        { QStringLiteral("sample_rate"), sample_rate },
        { QStringLiteral("channels"), channels },
        { QStringLiteral("vocabulary"), QJsonArray::fromStringList(vocabulary) },
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace quorvik
