#pragma once

#include "Audio/MicCaptureError.h"
#include "Live/DictationProcessingPolicy.h"
#include "Live/LateFinalWatch.h"
#include "Live/LiveServerDebug.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quorvik {

// What one live capture hands the dictation recorder when it stops: the text of a
// validated live final, or the complete recording for batch transcription, with the
// policy, the server's retention instructions and timings, the late-final watch and a
// terminal microphone failure. (LiveDictationCapture::Result.)
struct LiveCaptureResult {
    std::optional<QString> text; // absent: the recording must be transcribed
    // The complete recording with 600 ms of trailing silence: M4A (16 kHz mono AAC), or a
    // 16 kHz WAV when the capture's encoder failed.
    std::optional<QByteArray> fallbackAudio;
    bool providerFinalTranscript = false;
    std::optional<QString> streamDraft; // speech of a final that missed its wait, for History only
    std::shared_ptr<LateFinalWatch> lateFinal;
    std::optional<MicCaptureError> captureFailure;
    DictationProcessingPolicy processingPolicy;
    bool aiProcessed = false; // always false unless the policy requested clean-up
    std::optional<QByteArray> recording; // the same recording, only with an accepted final
    bool retainRecording = false;
    std::optional<QString> recordingUploadUrl;
    std::optional<QString> recordingObjectKey;
    std::optional<LiveServerDebug> serverDebug;
    std::optional<qint64> finalAfterFinalizeMs;

    // Nothing at all, under the raw policy.
    LiveCaptureResult() = default;
    LiveCaptureResult(std::optional<QString> text, std::optional<QByteArray> fallbackAudio,
        bool providerFinalTranscript, std::optional<QString> streamDraft, std::shared_ptr<LateFinalWatch> lateFinal,
        std::optional<MicCaptureError> captureFailure, DictationProcessingPolicy processingPolicy, bool aiProcessed,
        std::optional<QByteArray> recording, bool retainRecording, std::optional<QString> recordingUploadUrl,
        std::optional<QString> recordingObjectKey, std::optional<LiveServerDebug> serverDebug,
        std::optional<qint64> finalAfterFinalizeMs)
        : text(std::move(text))
        , fallbackAudio(std::move(fallbackAudio))
        , providerFinalTranscript(providerFinalTranscript)
        , streamDraft(std::move(streamDraft))
        , lateFinal(std::move(lateFinal))
        , captureFailure(std::move(captureFailure))
        , processingPolicy(std::move(processingPolicy))
        , aiProcessed(aiProcessed && this->processingPolicy.cleanupRequested)
        , recording(std::move(recording))
        , retainRecording(retainRecording)
        , recordingUploadUrl(std::move(recordingUploadUrl))
        , recordingObjectKey(std::move(recordingObjectKey))
        , serverDebug(std::move(serverDebug))
        , finalAfterFinalizeMs(finalAfterFinalizeMs)
    {
    }

    // Nothing but the policy: a capture that was not running or was cancelled.
    static LiveCaptureResult empty(DictationProcessingPolicy policy)
    {
        return LiveCaptureResult({}, {}, false, {}, {}, {}, std::move(policy), false, {}, false, {}, {}, {}, {});
    }
};

} // namespace quorvik
