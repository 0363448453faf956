/*
 * Turns the result of a stopped recording into one capture, choosing between finished text, audio
 * for cloud transcription, and nothing. The live path prefers the server's final and falls back to
 * its recording. The two on-device paths first rule out a microphone failure, then accept the
 * engine's text or wrap the kept audio for the cloud. The engine tag records that choice, so an
 * on-device recording whose text was not accepted is tagged "cloud". No state is shared: each
 * builder works from its arguments alone.
 */
#include "Dictation/DictationCapture.h"

#include "Dictation/OnDeviceFinalProof.h"
#include "Live/LiveCaptureBuffers.h"
#include "OnDevice/SystemRecognizer/AppleSpeechTranscript.h"

namespace quorvik {

// g++ 12 warns about every member a designated initialiser leaves to its default; the
// factories below leave most of them so on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The retained 16 kHz PCM of an on-device engine as WAV with 600 ms of trailing
// silence; none when nothing was kept.
std::optional<QByteArray> retainedWAV(const QByteArray& retainedPCM)
{
    if (retainedPCM.isEmpty())
        return std::nullopt;
    // At 16 kHz, 600 ms of silence adds 9,600 sample frames after the speech.
    return WAVWrapper::wrap(retainedPCM, 16000, 600);
}

// An on-device engine's text, with the WAV of what it kept.
DictationCapture engineTextCapture(QString text, std::optional<QByteArray> wav, const char* engineTag,
    std::optional<qint64> durationMs, DictationProcessingPolicy processingPolicy, std::optional<qint64> localASRMs)
{
    // The same WAV serves as audio and recording. Without kept audio both stay empty and the text
    // still goes through. The audio format is left at its default, wav, which fits.
    return DictationCapture {
        .onDeviceText = std::move(text),
        .audio = wav,
        .durationMs = durationMs,
        .engine = QString::fromLatin1(engineTag),
        .processingPolicy = std::move(processingPolicy),
        .recording = wav,
        .localASRMs = localASRMs,
    };
}

} // namespace

std::optional<DictationCapture> DictationCapture::completedLive(
    const LiveCaptureResult& result, std::optional<qint64> durationMs)
{
    const QString engine = QString::fromLatin1(liveEngineTag);
    // The capture's recording is M4A unless its encoder failed.
    const TranscriptionAudioFormat format
        = TranscriptionAudioFormats::of(result.fallbackAudio.value_or(QByteArray()), TranscriptionAudioFormat::wav);
    // The test is for the presence of a final, not for its length, so an empty final also ends
    // here and is not sent for batch transcription. The aiProcessed flag is kept only if the
    // policy asked for clean-up. The recording falls back to the audio when the result holds no
    // separate one.
    if (result.text) {
        // A final arrived: nothing more is awaited, and the draft is not needed.
        return DictationCapture {
            .liveText = result.text,
            .providerFinalTranscript = result.providerFinalTranscript,
            .audio = result.fallbackAudio,
            .audioFormat = format,
            .durationMs = durationMs,
            .engine = engine,
            .processingPolicy = result.processingPolicy,
            .aiProcessed = result.aiProcessed && result.processingPolicy.cleanupRequested,
            .usedLiveStreaming = true,
            .recording = result.recording ? result.recording : result.fallbackAudio,
            .retainRecording = result.retainRecording,
            .recordingUploadUrl = result.recordingUploadUrl,
            .recordingObjectKey = result.recordingObjectKey,
            .serverDebug = result.serverDebug,
            .finalAfterFinalizeMs = result.finalAfterFinalizeMs,
        };
    }
    // No final came, so liveText stays unset and the draft travels only in its own field. The
    // late-final watch goes along with the audio. An empty byte array counts as no audio, which
    // leaves nothing to hand on.
    if (result.fallbackAudio && !result.fallbackAudio->isEmpty()) {
        return DictationCapture {
            .streamDraftText = result.streamDraft,
            .lateLiveFinal = result.lateFinal,
            .audio = result.fallbackAudio,
            .audioFormat = format,
            .durationMs = durationMs,
            .engine = engine,
            .processingPolicy = result.processingPolicy,
            .usedLiveStreaming = true,
            .recording = result.fallbackAudio,
        };
    }
    return std::nullopt;
}

DictationCapture DictationCapture::completedBatch(
    QByteArray audio, std::optional<qint64> durationMs, DictationProcessingPolicy processingPolicy)
{
    // The format must be named, since the default is wav. Audio and recording share one buffer
    // through QByteArray's implicit sharing.
    return DictationCapture {
        .audio = audio,
        .audioFormat = TranscriptionAudioFormat::m4a,
        .durationMs = durationMs,
        .engine = QString::fromLatin1(cloudEngineTag),
        .processingPolicy = std::move(processingPolicy),
        .recording = audio,
    };
}

DictationCapture DictationCapture::onDeviceForCloud(const QByteArray& retainedPCM, std::optional<qint64> durationMs,
    DictationProcessingPolicy processingPolicy, std::optional<qint64> localASRMs)
{
    // Empty audio is not checked for here: callers must do so first, as both on-device builders
    // do, or the capture would hold no speech at all.
    const QByteArray wav = WAVWrapper::wrap(retainedPCM, 16000, 600);
    return DictationCapture {
        .audio = wav,
        .durationMs = durationMs,
        .engine = QString::fromLatin1(cloudEngineTag),
        .processingPolicy = std::move(processingPolicy),
        .recording = wav,
        .localASRMs = localASRMs,
    };
}

std::optional<DictationCapture> DictationCapture::completedAppleSpeech(const AppleSpeechStopResult& result,
    std::optional<qint64> durationMs, const DictationProcessingPolicy& processingPolicy)
{
    // A microphone failure outranks everything else, so text or audio gathered before it is
    // dropped too.
    if (result.captureFailure)
        return std::nullopt;
    // Normalised before the proof, so the text that is judged is the very text handed on.
    const QString text = AppleSpeechTranscript::normalized(result.text);
    // The microphone failure has ended the conversion already; a final never comes
    // before the stop here.
    const bool accepted = OnDeviceFinalProof::accepts(
        text, result.receivedFinal, result.sawWords, result.recognitionFailed, false, result.lastHypothesis, false);
    // Only an accepted empty final over audio without speech means nothing was said. An empty one
    // over speech goes on to the cloud, and so does a refused final, whatever the speech check
    // would say.
    if (accepted && text.isEmpty() && !result.speech.containsSpeech())
        return std::nullopt;
    if (accepted && !text.isEmpty()) {
        return engineTextCapture(text, retainedWAV(result.retainedPCM), appleSpeechEngineTag, durationMs,
            processingPolicy, result.recognitionMs);
    }
    // Text that was not accepted is never handed on, so without kept audio there is nothing to
    // give.
    if (result.retainedPCM.isEmpty())
        return std::nullopt;
    return onDeviceForCloud(result.retainedPCM, durationMs, processingPolicy, result.recognitionMs);
}

std::optional<DictationCapture> DictationCapture::completedParakeet(const ParakeetStopResult& result,
    std::optional<qint64> durationMs, const DictationProcessingPolicy& processingPolicy)
{
    if (result.captureFailure)
        return std::nullopt;
    // Shared by the two cases below that need the cloud. The return type is spelled out because
    // the branches return different types.
    const auto cloudFallback = [&]() -> std::optional<DictationCapture> {
        if (result.retainedPCM.isEmpty())
            return std::nullopt;
        return onDeviceForCloud(result.retainedPCM, durationMs, processingPolicy, result.recognitionMs);
    };
    // A failed transcription goes to the cloud without asking whether speech was heard; that check
    // only applies to an empty text further down.
    if (result.transcription.kind != ParakeetTranscription::Kind::text)
        return cloudFallback();
    // Runs of white space (any Unicode white space) become one space, and none is left
    // at either end.
    const QString text = result.transcription.message.simplified();
    // Any text left is enough here: unlike the system recogniser's final, it passes no
    // completeness proof, and it is used even when no audio was kept.
    if (!text.isEmpty()) {
        return engineTextCapture(text, retainedWAV(result.retainedPCM), parakeetEngineTag, durationMs, processingPolicy,
            result.recognitionMs);
    }
    // Empty text over silence ends here, which spares a cloud request; empty text over speech is
    // treated as a miss and retried from the kept audio.
    if (!result.speech.containsSpeech())
        return std::nullopt;
    return cloudFallback();
}

#pragma GCC diagnostic pop

} // namespace quorvik
