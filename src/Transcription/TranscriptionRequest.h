#pragma once

#include "Transcription/TranscriptionAudioFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace quorvik {

// One complete recording for batch transcription, with the processing choices fixed
// when its capture started (cleanupEnabled, fillerWordsEnabled, fillerWords and
// vocabulary mirror the capture's DictationProcessingPolicy).
struct TranscriptionRequest {
    QByteArray audio; // encoded as audioFormat says
    TranscriptionAudioFormat audioFormat = TranscriptionAudioFormat::m4a;
    std::optional<std::int64_t> durationMs;
    // The application the dictation is meant for; sent only when SendableAppID allows.
    std::optional<QString> appBundleID;
    bool cleanupEnabled = false;
    bool fillerWordsEnabled = false;
    QStringList fillerWords;
    QStringList vocabulary; // the dictionary's keyterms
    std::optional<QUuid> clientRecordingId;

    bool operator==(const TranscriptionRequest&) const = default;
};

} // namespace quorvik
