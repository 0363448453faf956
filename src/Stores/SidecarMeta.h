#pragma once

#include "Live/DictationProcessingPolicy.h"
#include "Stores/PendingItem.h"
#include "Transcription/TranscriptionAudioFormat.h"
#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>

namespace quorvik {

// A pending item's sidecar as stored: one JSON object, absent values left out (never
// null). "id", "createdAt" and "attempts" are required; every present key must hold a
// value of its type, whole numbers where integers are due, or the sidecar is unreadable.
struct SidecarMeta {
    QString id;
    double createdAt = 0; // seconds since 1970, with fraction
    std::optional<TranscriptionAudioFormat> audioFormat; // absent: m4a
    std::optional<std::int64_t> durationMs;
    std::optional<QString> appBundleID;
    std::optional<DictationProcessingPolicy> processingPolicy;
    std::optional<QString> acceptedText;
    std::optional<bool> acceptedAIProcessed;
    std::int64_t attempts = 0;
    std::optional<QString> lastError;
    std::optional<QString> clientRecordingId;
    std::optional<bool> historyTextIsDraft;

    bool operator==(const SidecarMeta&) const = default;

    // The whole item again: upper-case id, the format always present, the draft mark
    // only when set.
    static SidecarMeta from(const PendingItem& item);

    QByteArray encoded() const;
    [[nodiscard]] static tl::expected<SidecarMeta, DecodingError> decode(const QByteArray& data);

    // A UUID in its 36-character 8-4-4-4-12 form, either case, nothing else (no braces).
    static std::optional<QUuid> strictUuid(const QString& text);
};

} // namespace quorvik
