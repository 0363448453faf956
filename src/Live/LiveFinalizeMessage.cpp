/*
 * Writes the message as compact JSON text, with the byte count as a JSON number rather than a
 * string.
 */
#include "Live/LiveFinalizeMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvik {

QString LiveFinalizeMessage::encoded() const
{
    const QJsonObject object {
        { QStringLiteral("type"), type },
        { QStringLiteral("expected_audio_bytes"), expected_audio_bytes },
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace quorvik
