/*
 * Forwards the recorder's start, finish and cancel to one LiveDictationCapture, so that the
 * recorder depends on the LiveCapturing interface alone. Each of the three first copies the shared
 * pointer into its own coroutine, then awaits the capture's task and hands the outcome back
 * unchanged.
 */
#include "Dictation/LiveCaptureAdapter.h"

#include "Live/LiveDictationCapture.h"

namespace quorvik {

LiveCaptureAdapter::LiveCaptureAdapter(std::shared_ptr<LiveDictationCapture> capture)
    : m_capture(std::move(capture))
{
}

LiveCaptureFactory LiveCaptureAdapter::factory()
{
    return [](const QUrl& endpoint, TokenSource& tokenSource, std::shared_ptr<LiveTranscriptionClient> prepared) {
        return std::make_shared<LiveCaptureAdapter>(
            LiveDictationCapture::create(endpoint, tokenSource, std::move(prepared)));
    };
}

QCoro::Task<tl::expected<void, LiveTranscriptionError>> LiveCaptureAdapter::start(
    std::shared_ptr<MicCaptureSession> session, std::optional<QString> appBundleID,
    DictationProcessingPolicy processingPolicy, std::optional<QUuid> clientRecordingId, Callbacks callbacks)
{
    // The two Callbacks structs are separate types, so the handlers are moved across by name; one
    // added to LiveCapturing must be added here too, or it is silently dropped.
    LiveDictationCapture::Callbacks relayed;
    relayed.onLevel = std::move(callbacks.onLevel);
    relayed.onFailure = std::move(callbacks.onFailure);
    relayed.onSpeech = std::move(callbacks.onSpeech);
    relayed.onUsageLimitReached = std::move(callbacks.onUsageLimitReached);
    // The local copy keeps the capture alive until this coroutine resumes, even if the adapter is
    // destroyed during the wait.
    const auto capture = m_capture;
    auto starting = capture->start(
        std::move(session), std::move(appBundleID), std::move(processingPolicy), clientRecordingId, std::move(relayed));
    auto started = co_await starting;
    co_return started;
}

QCoro::Task<LiveCaptureResult> LiveCaptureAdapter::finish(qint64 timeoutMs)
{
    const auto capture = m_capture;
    auto finishing = capture->finish(timeoutMs);
    auto result = co_await finishing;
    co_return result;
}

QCoro::Task<> LiveCaptureAdapter::cancel()
{
    const auto capture = m_capture;
    auto cancelling = capture->cancel();
    co_await cancelling;
}

} // namespace quorvik
