#pragma once

#include "Live/DictationProcessingPolicy.h"
#include "Live/LateFinalWatch.h"
#include "Live/LiveCaptureResult.h"
#include "Live/LiveServerDebug.h"
#include "OnDevice/Parakeet/ParakeetStopResult.h"
#include "OnDevice/SystemRecognizer/AppleSpeechStopResult.h"
#include "Transcription/TranscriptionAudioFormat.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quorvik {

// One finished capture as the dictation recorder hands it to the pipeline: the text a
// faster path already proved complete (live final, provider final, on-device text), or
// the complete audio for batch transcription, with the engine tag, the policy fixed at
// start and the server's retention instructions and timings. Set once by a builder,
// with designated initialisers: a field left out keeps its default.
struct DictationCapture {
    // Every capture that went through the live socket, with or without live text.
    static constexpr char liveEngineTag[] = "deepgram-live";
    // The text must come from batch cloud transcription of `audio`.
    static constexpr char cloudEngineTag[] = "cloud";
    // The system recogniser's final was proved complete.
    static constexpr char appleSpeechEngineTag[] = "apple-speech";
    // Parakeet produced text.
    static constexpr char parakeetEngineTag[] = "parakeet";

    std::optional<QString> onDeviceText;
    std::optional<QString> liveText;
    bool providerFinalTranscript = false; // liveText is the provider's own final, not proved cleaned up
    std::optional<QString> streamDraftText; // for History only, never pasted
    std::shared_ptr<LateFinalWatch> lateLiveFinal;
    std::optional<QByteArray> audio; // the AAC file (batch, live), or WAV (on-device, a live encoder's failure)
    TranscriptionAudioFormat audioFormat = TranscriptionAudioFormat::wav;
    std::optional<qint64> durationMs;
    QString engine;
    DictationProcessingPolicy processingPolicy;
    bool aiProcessed = false;
    bool usedLiveStreaming = false;
    std::optional<QByteArray> recording; // kept with the dictation (history audio, retained upload)
    bool retainRecording = false;
    std::optional<QString> recordingUploadUrl;
    std::optional<QString> recordingObjectKey;
    std::optional<qint64> localASRMs;
    std::optional<LiveServerDebug> serverDebug;
    std::optional<qint64> finalAfterFinalizeMs;

    // The capture of a finished live capture: its final text with the retention fields,
    // else its complete recording for batch transcription with the stream draft and the
    // late-final watch, else nothing. A result with a microphone failure is the
    // caller's to handle first.
    static std::optional<DictationCapture> completedLive(
        const LiveCaptureResult& result, std::optional<qint64> durationMs);

    // The batch recorder's complete file, tagged "cloud": the file is both the audio to
    // transcribe and the recording to keep.
    static DictationCapture completedBatch(
        QByteArray audio, std::optional<qint64> durationMs, DictationProcessingPolicy processingPolicy);

    // The system recogniser's capture: its normalised final as on-device text when the
    // final is proved complete, else its complete recording as WAV for the cloud, else
    // nothing (a microphone failure, no audio kept, or nothing said). An empty final
    // counts as nothing said only when the audio held less than 150 ms of voiced sound:
    // the recogniser misses speech, which must then go to the cloud.
    static std::optional<DictationCapture> completedAppleSpeech(const AppleSpeechStopResult& result,
        std::optional<qint64> durationMs, const DictationProcessingPolicy& processingPolicy);

    // An on-device capture whose text must come from the cloud: the engine's retained
    // 16 kHz PCM wrapped as WAV with 600 ms of trailing silence, tagged "cloud".
    static DictationCapture onDeviceForCloud(const QByteArray& retainedPCM, std::optional<qint64> durationMs,
        DictationProcessingPolicy processingPolicy, std::optional<qint64> localASRMs);

    // A finished Parakeet capture: its text when the normalised text is not empty
    // (engine "parakeet", with the WAV of what was kept); the complete WAV for the cloud
    // when the transcription failed, ran out of time, or came back empty although at
    // least 150 ms were voiced; nothing after a microphone failure, for silence, or when
    // the cloud would need audio that was not kept.
    static std::optional<DictationCapture> completedParakeet(const ParakeetStopResult& result,
        std::optional<qint64> durationMs, const DictationProcessingPolicy& processingPolicy);
};

} // namespace quorvik
