#pragma once

#include "Audio/AudioPCMBuffer.h"
#include "Audio/MicCaptureError.h"
#include "Audio/MicLevelScale.h"
#include "Live/DictationProcessingPolicy.h"
#include "Live/LiveCaptureBuffers.h"
#include "Live/LiveCaptureResult.h"
#include "Live/LiveTaskDeadline.h"
#include "Live/LiveTaskHandle.h"
#include "Live/LiveTranscriptionError.h"
#include "Live/LiveValidatedFinal.h"
#include "Logging/Logger.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class LiveTranscriptionClient;
class MicCaptureSession;
class TokenSource;

// The stop budget of one live capture: a deadline on steady_clock (the clock of the frame
// pump's pacing), from which every wait of the stop sequence is cut.
struct LiveStopBudget {
    std::uint64_t deadlineNanoseconds = 0;

    // now + max(milliseconds, 0) ms, saturating at the largest 64-bit value.
    LiveStopBudget(qint64 milliseconds, std::uint64_t nowNanoseconds);
    // 0 at or past the deadline, else what is left in whole milliseconds, rounded up.
    qint64 remainingMilliseconds(std::uint64_t nowNanoseconds) const;

    static std::uint64_t nowNanoseconds();
};

// One capture on the cloud live-streaming route. `start` runs the microphone at once and
// keeps every sample (the complete recording for the batch fallback) while a connection
// task gets a socket in the background: the recorder's prepared one when still usable,
// else a new one with a realtime token. Once the socket is ready the frame pump streams
// what was queued and keeps up with the microphone. The capture queue also encodes the
// recording as M4A as it comes, so the batch fallback goes up at about a seventh of the
// WAV's bytes with nothing left to encode at the stop but the encoder's last frames.
// `finish` stops within its budget and hands back either the validated live final or the
// complete recording (M4A, or WAV where the encoder failed); `cancel` abandons the
// capture and lets nothing of it reach anybody.
//
// Main thread only, except the microphone buffer callback, which runs on the capture
// queue and touches only the internally locked sink and frame queue. Held by shared_ptr:
// the connection task keeps the capture alive while it runs; the microphone callbacks and
// the speech relay hold it weakly.
class LiveDictationCapture : public std::enable_shared_from_this<LiveDictationCapture> {
public:
    using Result = LiveCaptureResult;

    struct Callbacks {
        std::function<void(float)> onLevel; // 0 ... 1, at most about 30 times a second
        std::function<void(const MicCaptureError&)> onFailure; // a microphone failure during the capture
        std::function<void()> onSpeech; // the server confirmed speech
        std::function<void()> onUsageLimitReached; // the socket was refused for the usage limit
    };

    // Collaborators a test replaces.
    struct Options {
        // The sleep behind every bounded wait of the stop sequence (a ContinuousTimer when
        // not given).
        LiveTaskDeadline::Sleep sleep;
        // The level throttle's clock (steady_clock when not given).
        LevelThrottle::Clock levelClock;
        // Opens each capture's M4A encoder (M4ASink::openInMemory when not given).
        M4ASink::Open openEncoder;
    };

    static constexpr std::chrono::milliseconds stopTail { 150 };
    static constexpr qint64 sampleRate = 16000;
    static constexpr qint64 endBoundaryMs = 600;
    static constexpr qint64 handshakeTimeoutMs = 3000;
    static constexpr qint64 prepareTimeoutMs = 10000;

    // `tokenSource` must outlive every capture made with it.
    static std::shared_ptr<LiveDictationCapture> create(QUrl endpoint, TokenSource& tokenSource,
        std::shared_ptr<LiveTranscriptionClient> preparedClient, Options options = {});

    LiveDictationCapture(const LiveDictationCapture&) = delete;
    LiveDictationCapture& operator=(const LiveDictationCapture&) = delete;

    // Returns once the microphone runs, never waiting for the socket; fails with
    // startFailed when the microphone does not run.
    [[nodiscard]] QCoro::Task<tl::expected<void, LiveTranscriptionError>> start(
        std::shared_ptr<MicCaptureSession> session, std::optional<QString> appBundleID,
        DictationProcessingPolicy processingPolicy, std::optional<QUuid> clientRecordingId, Callbacks callbacks);
    // Stops within `timeoutMs` (the final wait has floors of its own) and never fails.
    QCoro::Task<Result> finish(qint64 timeoutMs);
    // Stops everything, closes the socket and discards the recording.
    QCoro::Task<> cancel();

    bool isRunning() const { return m_running; }
    const DictationProcessingPolicy& processingPolicy() const { return m_processingPolicy; }

    // The buffer conversions of the capture.
    static float level(const AudioPCMBuffer& buffer) { return LiveBufferConversion::level(buffer); }
    static std::optional<QByteArray> pcm16(const AudioPCMBuffer& buffer) { return LiveBufferConversion::pcm16(buffer); }
    static bool connectFailureEndsCapture(const LiveTranscriptionError& error)
    {
        return error.kind == LiveTranscriptionError::Kind::usageLimitReached;
    }
    // The Result of the final wait: the accepted final with the recording, or the
    // complete recording with the stream draft and the late-final watch. `recording` is
    // none when nothing was recorded.
    static Result stopResult(const std::optional<LiveValidatedFinal>& final,
        const std::optional<QString>& timeoutSpeech, std::shared_ptr<LateFinalWatch> lateFinal,
        const std::optional<QByteArray>& recording, const DictationProcessingPolicy& policy, bool retainRecording,
        const std::optional<QString>& recordingUploadUrl, const std::optional<QString>& recordingObjectKey);
    // Speech trimmed of white space at both ends; nothing when that leaves nothing.
    static std::optional<QString> streamDraft(const std::optional<QString>& speech);
    static QByteArray wav(const QByteArray& pcm);
    // The complete recording as it is handed over: the M4A the capture encoded, with the
    // same trailing silence as the WAV, or the WAV of the PCM when there is no M4A (no
    // encoder, or it failed). None for an empty recording.
    static std::optional<QByteArray> completeRecording(
        const QByteArray& pcm, const tl::expected<QByteArray, QString>& m4a, const Logger& log);

    // The microphone buffer path, on the capture queue: a throttled level handed to
    // `postLevel` when no update waits already, then the PCM16 frame into the sink and
    // the queue, in that order, and last the buffer into the M4A encoder (when there is
    // one), so the frame pump never waits for the encoding.
    struct BufferRoute {
        std::shared_ptr<LevelThrottle> throttle;
        std::shared_ptr<LevelUpdateCoalescer> coalescer;
        std::shared_ptr<PCMSink> sink;
        std::shared_ptr<LiveFrameQueue> queue;
        std::function<void()> postLevel;
        std::shared_ptr<M4ASink> m4a;
    };
    static void route(const AudioPCMBuffer& buffer, const BufferRoute& route);

private:
    struct ConnectArgs;
    struct FramePumpResult {
        qint64 droppedFrames = 0;
        qint64 sentBytes = 0;
        bool timedOut = false;
    };

    LiveDictationCapture(QUrl endpoint, TokenSource& tokenSource,
        std::shared_ptr<LiveTranscriptionClient> preparedClient, Options options);

    static QCoro::Task<bool> connect(
        std::shared_ptr<LiveDictationCapture> self, ConnectArgs args, std::stop_token stop);
    QCoro::Task<FramePumpResult> endFramePump(bool flush, qint64 timeoutMs);
    QCoro::Task<Result> finishAfterMicrophoneFailure(MicCaptureError failure, std::optional<QByteArray> recording,
        DictationProcessingPolicy policy, LiveStopBudget budget);
    // Ends the current capture's encoding: its M4A, or why there is none.
    tl::expected<QByteArray, QString> finishEncoding();
    // The operation's value, or nothing once `milliseconds` ran out (it is then asked to stop).
    template <typename T> QCoro::Task<std::optional<T>> bounded(LiveTaskHandle<T> operation, qint64 milliseconds) const
    {
        return LiveTaskDeadline::wait(std::move(operation), milliseconds, sleep());
    }
    LiveTaskDeadline::Sleep sleep() const;
    // The socket the capture gives up because a newer start or a cancel owns it now.
    void releaseAbandoned(const std::shared_ptr<LiveTranscriptionClient>& client);

    const Logger m_log { LogCategory::liveCapture };
    const QUrl m_endpoint;
    TokenSource& m_tokenSource;
    const std::shared_ptr<LiveTranscriptionClient> m_preparedClient;
    const Options m_options;

    std::shared_ptr<MicCaptureSession> m_capture;
    std::shared_ptr<LiveTranscriptionClient> m_client;
    const std::shared_ptr<PCMSink> m_sink = std::make_shared<PCMSink>();
    std::shared_ptr<M4ASink> m_m4a; // the current capture's; none when its encoder did not open
    bool m_running = false;
    std::shared_ptr<LiveFrameQueue> m_frameQueue;
    std::optional<LiveTaskHandle<qint64>> m_pumpTask;
    std::optional<std::chrono::steady_clock::time_point> m_pumpStartedAt;
    std::optional<LiveTaskHandle<bool>> m_connectTask;
    std::optional<QUuid> m_activeCaptureID;
    DictationProcessingPolicy m_processingPolicy = DictationProcessingPolicy::raw();
    // Bumped by every start and cancel: work that resumes after either no longer owns the
    // capture and stops there.
    std::uint64_t m_generation = 0;
};

} // namespace quorvik
