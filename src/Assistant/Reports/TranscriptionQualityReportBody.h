#pragma once

#include "Assistant/Reports/AdminTranscriptionQualityCategory.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvik {

// One quality report as the backend takes it; absent fields leave their keys out.
struct TranscriptionQualityReportBody {
    QUuid clientRecordingId;
    AdminTranscriptionQualityCategory category = AdminTranscriptionQualityCategory::success;
    std::optional<QString> reason; // sent as given
    std::optional<qint64> durationMs;
    std::optional<QString> engine;

    bool operator==(const TranscriptionQualityReportBody&) const = default;

    // The UUID in upper case, as the backend stores it.
    QJsonObject toJson() const;
};

} // namespace quorvik
