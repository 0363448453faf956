#include "Dictation/DictationCapture.h"

#include "Dictation/OnDeviceFinalProof.h"
#include "Live/LiveCaptureBuffers.h"
#include "OnDevice/SystemRecognizer/AppleSpeechTranscript.h"

namespace quorvik {

DictationCapture::DictationCapture(std::optional<QString> onDeviceText, std::optional<QString> liveText,
    bool providerFinalTranscript, std::optional<QString> streamDraftText, std::shared_ptr<LateFinalWatch> lateLiveFinal,
    std::optional<QByteArray> audio, TranscriptionAudioFormat audioFormat, std::optional<qint64> durationMs,
    QString engine, DictationProcessingPolicy processingPolicy, bool aiProcessed, bool safeRawFallback,
    bool usedLiveStreaming, std::optional<QByteArray> recording, bool retainRecording,
    std::optional<QString> recordingUploadUrl, std::optional<QString> recordingObjectKey,
    std::optional<qint64> localASRMs, std::optional<LiveServerDebug> serverDebug,
    std::optional<qint64> finalAfterFinalizeMs)
    : onDeviceText(std::move(onDeviceText))
    , liveText(std::move(liveText))
    , providerFinalTranscript(providerFinalTranscript)
    , streamDraftText(std::move(streamDraftText))
    , lateLiveFinal(std::move(lateLiveFinal))
    , audio(std::move(audio))
    , audioFormat(audioFormat)
    , durationMs(durationMs)
    , engine(std::move(engine))
    , processingPolicy(std::move(processingPolicy))
    , aiProcessed(aiProcessed)
    , safeRawFallback(safeRawFallback)
    , usedLiveStreaming(usedLiveStreaming)
    , recording(std::move(recording))
    , retainRecording(retainRecording)
    , recordingUploadUrl(std::move(recordingUploadUrl))
    , recordingObjectKey(std::move(recordingObjectKey))
    , localASRMs(localASRMs)
    , serverDebug(std::move(serverDebug))
    , finalAfterFinalizeMs(finalAfterFinalizeMs)
{
}

std::optional<DictationCapture> DictationCapture::completedLive(
    const LiveCaptureResult& result, std::optional<qint64> durationMs)
{
    const QString engine = QString::fromLatin1(liveEngineTag);
    if (result.text) {
        // A final arrived: nothing more is awaited, and the draft is not needed.
        return DictationCapture({}, result.text, result.providerFinalTranscript, {}, {}, result.wavFallback,
            TranscriptionAudioFormat::wav, durationMs, engine, result.processingPolicy,
            result.aiProcessed && result.processingPolicy.cleanupRequested, result.safeRawFallback, true,
            result.recording ? result.recording : result.wavFallback, result.retainRecording, result.recordingUploadUrl,
            result.recordingObjectKey, {}, result.serverDebug, result.finalAfterFinalizeMs);
    }
    if (result.wavFallback && !result.wavFallback->isEmpty()) {
        return DictationCapture({}, {}, false, result.streamDraft, result.lateFinal, result.wavFallback,
            TranscriptionAudioFormat::wav, durationMs, engine, result.processingPolicy, false, false, true,
            result.wavFallback, false, {}, {}, {}, {}, {});
    }
    return std::nullopt;
}

DictationCapture DictationCapture::completedBatch(
    QByteArray audio, std::optional<qint64> durationMs, DictationProcessingPolicy processingPolicy)
{
    return DictationCapture({}, {}, false, {}, {}, audio, TranscriptionAudioFormat::m4a, durationMs,
        QString::fromLatin1(cloudEngineTag), std::move(processingPolicy), false, false, false, audio, false, {}, {}, {},
        {}, {});
}

DictationCapture DictationCapture::onDeviceForCloud(const QByteArray& retainedPCM, std::optional<qint64> durationMs,
    DictationProcessingPolicy processingPolicy, std::optional<qint64> localASRMs)
{
    const QByteArray wav = WAVWrapper::wrap(retainedPCM, 16000, 600);
    return DictationCapture({}, {}, false, {}, {}, wav, TranscriptionAudioFormat::wav, durationMs,
        QString::fromLatin1(cloudEngineTag), std::move(processingPolicy), false, false, false, wav, false, {}, {},
        localASRMs, {}, {});
}

std::optional<DictationCapture> DictationCapture::completedAppleSpeech(const AppleSpeechStopResult& result,
    std::optional<qint64> durationMs, const DictationProcessingPolicy& processingPolicy)
{
    if (result.captureFailure)
        return std::nullopt;
    const QString text = AppleSpeechTranscript::normalized(result.text);
    // The microphone failure has ended the conversion already; a final never comes
    // before the stop here.
    const bool accepted = OnDeviceFinalProof::accepts(
        text, result.receivedFinal, result.sawWords, result.recognitionFailed, false, result.lastHypothesis, false);
    if (accepted && text.isEmpty() && !result.speech.containsSpeech())
        return std::nullopt;
    if (accepted && !text.isEmpty()) {
        std::optional<QByteArray> wav;
        if (!result.retainedPCM.isEmpty())
            wav = WAVWrapper::wrap(result.retainedPCM, 16000, 600);
        return DictationCapture(text, {}, false, {}, {}, wav, TranscriptionAudioFormat::wav, durationMs,
            QString::fromLatin1(appleSpeechEngineTag), processingPolicy, false, false, false, wav, false, {}, {},
            result.recognitionMs, {}, {});
    }
    if (result.retainedPCM.isEmpty())
        return std::nullopt;
    return onDeviceForCloud(result.retainedPCM, durationMs, processingPolicy, result.recognitionMs);
}

std::optional<DictationCapture> DictationCapture::completedParakeet(const ParakeetStopResult& result,
    std::optional<qint64> durationMs, const DictationProcessingPolicy& processingPolicy)
{
    if (result.captureFailure)
        return std::nullopt;
    std::optional<QByteArray> wav;
    if (!result.retainedPCM.isEmpty())
        wav = WAVWrapper::wrap(result.retainedPCM, 16000, 600);
    const auto cloudFallback = [&]() -> std::optional<DictationCapture> {
        if (!wav)
            return std::nullopt;
        return DictationCapture({}, {}, false, {}, {}, wav, TranscriptionAudioFormat::wav, durationMs,
            QString::fromLatin1(cloudEngineTag), processingPolicy, false, false, false, wav, false, {}, {},
            result.recognitionMs, {}, {});
    };
    if (result.transcription.kind != ParakeetTranscription::Kind::text)
        return cloudFallback();
    // Runs of white space (any Unicode white space) become one space, and none is left
    // at either end.
    const QString text = result.transcription.message.simplified();
    if (!text.isEmpty()) {
        return DictationCapture(text, {}, false, {}, {}, wav, TranscriptionAudioFormat::wav, durationMs,
            QString::fromLatin1(parakeetEngineTag), processingPolicy, false, false, false, wav, false, {}, {},
            result.recognitionMs, {}, {});
    }
    if (!result.speech.containsSpeech())
        return std::nullopt;
    return cloudFallback();
}

} // namespace quorvik
