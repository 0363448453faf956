#pragma once

#include "Live/DictationProcessingPolicy.h"
#include "Transcription/TranscriptionAudioFormat.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace quorvik {

// One capture that waits in the pending queue for transcription or delivery: its audio
// file and its JSON sidecar, named by the id.
struct PendingItem {
    QUuid id;
    QString audioURL; // path of the audio file
    QString sidecarURL; // path of the sidecar
    TranscriptionAudioFormat audioFormat = TranscriptionAudioFormat::m4a;
    QDateTime createdAt;
    std::optional<std::int64_t> durationMs;
    std::optional<QString> appBundleID;
    std::optional<DictationProcessingPolicy> processingPolicy;
    std::optional<QString> acceptedText;
    std::optional<bool> acceptedAIProcessed;
    std::int64_t attempts = 0;
    std::optional<QString> lastError;
    std::optional<QUuid> clientRecordingId;
    std::int64_t audioBytes = 0;
    // History already holds a draft of this capture's text (absent in the sidecar: false).
    bool historyTextIsDraft = false;

    bool operator==(const PendingItem&) const = default;
};

} // namespace quorvik
