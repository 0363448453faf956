#pragma once

#include "Assistant/Reports/AdminTranscriptionQualityCategory.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvik {

// Fire and forget: the report goes out in the background; nothing comes back.
class TranscriptionQualityReporting {
public:
    virtual ~TranscriptionQualityReporting() = default;

    virtual void report(const QUuid& clientRecordingId, AdminTranscriptionQualityCategory category,
        const std::optional<QString>& reason = std::nullopt, std::optional<qint64> durationMs = std::nullopt,
        const std::optional<QString>& engine = std::nullopt)
        = 0;
};

} // namespace quorvik
