#include "Assistant/Reports/TranscriptionQualityReportBody.h"

namespace quorvik {

QJsonObject TranscriptionQualityReportBody::toJson() const
{
    QJsonObject object {
        { QStringLiteral("clientRecordingId"), clientRecordingId.toString(QUuid::WithoutBraces).toUpper() },
        { QStringLiteral("category"), rawValue(category) },
    };
    if (reason)
        object.insert(QStringLiteral("reason"), *reason);
    if (durationMs)
        object.insert(QStringLiteral("durationMs"), *durationMs);
    if (engine)
        object.insert(QStringLiteral("engine"), *engine);
    return object;
}

} // namespace quorvik
