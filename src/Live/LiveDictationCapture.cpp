/*
 * Runs one live dictation capture: microphone buffers are recorded and at the same time streamed
 * to a transcription socket, and at stop the code decides between the live text and batch
 * transcription of the recording. start() opens the microphone and returns while connect() brings
 * up the socket in the background; frames wait in a queue until a pump can send them. finish()
 * then stops the microphone, drains the pump, sends closing silence, waits for the final and picks
 * the result, all within one time budget. cancel() may interrupt at nearly any wait, so each
 * coroutine remembers m_generation and gives up once it has changed. m_activeCaptureID does the
 * same job for callbacks posted to the main thread.
 */
#include "Live/LiveDictationCapture.h"

#include "Account/TokenSource.h"
#include "Audio/MicCaptureSession.h"
#include "Live/LateFinalWatch.h"
#include "Live/LiveFinalBudget.h"
#include "Live/LiveFramePump.h"
#include "Live/LiveTranscriptionClient.h"
#include "Utilities/TextUnits.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <limits>
#include <variant>

namespace quorvik {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Queued on the main thread's event loop, never run inline.
void postToMain(std::function<void()> work)
{
    // Without an application object there is no main event loop to post to, and the work is
    // dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

std::uint64_t nanosecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    // The result is unsigned, so a reversed pair of times must give 0 here instead of wrapping to
    // a huge duration.
    if (to <= from)
        return 0;
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

qint64 millisecondsSince(SteadyClock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count();
}

qint64 characters(const QString& text)
{
    return qint64(TextUnits::graphemeCount(text));
}

// True only if the client accepted the whole block of silence. The client is taken by value so
// that the coroutine keeps it alive while the send is pending.
QCoro::Task<bool> sendBoundary(std::shared_ptr<LiveTranscriptionClient> client)
{
    QByteArray boundary
        = PCMEndBoundary::linear16Silence(LiveDictationCapture::sampleRate, LiveDictationCapture::endBoundaryMs);
    auto sending = client->send(std::move(boundary));
    const tl::expected<void, LiveTranscriptionError> sent = co_await sending;
    co_return sent.has_value();
}

// The stop token is looked at once, before the request goes out. After that only the client's own
// waitMs ends the wait, so a caller that needs a hard limit must bound this task itself, as
// finish() does.
QCoro::Task<std::optional<LiveValidatedFinal>> finalizeUnlessStopped(
    std::shared_ptr<LiveTranscriptionClient> client, qint64 expectedAudioBytes, qint64 waitMs, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return std::nullopt;
    auto finalizing = client->finalize(expectedAudioBytes, waitMs);
    std::optional<LiveValidatedFinal> final = co_await finalizing;
    co_return final;
}

// The result when the audio did not provably reach the server: only the recording and the policy.
// It carries no draft, no watch and no retention instructions, so the recorder has nothing to do
// but transcribe the recording.
LiveCaptureResult transportFallback(const std::optional<QByteArray>& recording, const DictationProcessingPolicy& policy)
{
    return LiveCaptureResult(std::nullopt, recording, false, std::nullopt, nullptr, std::nullopt, policy, false,
        std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

// --- LiveStopBudget ---

LiveStopBudget::LiveStopBudget(qint64 milliseconds, std::uint64_t nowNanoseconds)
{
    // The deadline is absolute and saturates. A negative budget counts as 0, which puts the
    // deadline at now, and a budget too large for 64-bit nanoseconds becomes the largest value.
    // Dividing the free room by 1000000 before comparing keeps the test itself from overflowing.
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t ms = std::uint64_t(std::max<qint64>(milliseconds, 0));
    if (ms > (largest - nowNanoseconds) / 1000000)
        deadlineNanoseconds = largest;
    else
        deadlineNanoseconds = nowNanoseconds + ms * 1000000;
}

qint64 LiveStopBudget::remainingMilliseconds(std::uint64_t nowNanoseconds) const
{
    if (nowNanoseconds >= deadlineNanoseconds)
        return 0;
    // Rounds up, so a budget that still has time left does not report 0. With 1.5 ms left,
    // (1500000 + 999999) / 1000000 gives 2; with 1 ns left it gives 1.
    return qint64((deadlineNanoseconds - nowNanoseconds + 999999) / 1000000);
}

std::uint64_t LiveStopBudget::nowNanoseconds()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count());
}

// --- Construction ---

struct LiveDictationCapture::ConnectArgs {
    // Identifies the capture this connection attempt serves. connect() compares it with
    // m_activeCaptureID after its waits, since another capture may have started by then.
    QUuid captureID;
    std::function<void()> onSpeech;
    std::function<void()> onUsageLimitReached;
    std::shared_ptr<LiveTranscriptionClient> preparedClient;
    LiveTranscriptionClient::StartOptions startOptions;
    QStringList vocabulary;
    // The queue of this very capture, held here so that the pump is never launched on the queue of
    // a newer start.
    std::shared_ptr<LiveFrameQueue> queue;
};

std::shared_ptr<LiveDictationCapture> LiveDictationCapture::create(
    QUrl endpoint, TokenSource& tokenSource, std::shared_ptr<LiveTranscriptionClient> preparedClient, Options options)
{
    auto* capture
        = new LiveDictationCapture(std::move(endpoint), tokenSource, std::move(preparedClient), std::move(options));
    // Destroyed on the main thread, whichever thread lets go last.
    return std::shared_ptr<LiveDictationCapture>(capture, [](LiveDictationCapture* c) {
        QCoreApplication* app = QCoreApplication::instance();
        // Deletes in place on the main thread, and also when no application exists, because then
        // no event loop could run a posted deletion.
        if (!app || QThread::currentThread() == app->thread())
            delete c;
        else
            QMetaObject::invokeMethod(
                app, [c] { delete c; }, Qt::QueuedConnection);
    });
}

LiveDictationCapture::LiveDictationCapture(
    QUrl endpoint, TokenSource& tokenSource, std::shared_ptr<LiveTranscriptionClient> preparedClient, Options options)
    : m_endpoint(std::move(endpoint))
    , m_tokenSource(tokenSource)
    , m_preparedClient(std::move(preparedClient))
    , m_options(std::move(options))
{
}

LiveTaskDeadline::Sleep LiveDictationCapture::sleep() const
{
    return m_options.sleep ? m_options.sleep : LiveTaskDeadline::continuousSleep();
}

// --- Buffers ---

void LiveDictationCapture::route(const AudioPCMBuffer& buffer, const BufferRoute& route)
{
    // The order of the tests matters: the level is computed only for buffers the throttle lets
    // through, and a main-thread post is made only when the coalescer asks for one.
    if (route.throttle->shouldPublish() && route.coalescer->submit(level(buffer)) && route.postLevel)
        route.postLevel();
    std::optional<QByteArray> frame = pcm16(buffer);
    // A buffer that cannot be converted is left out of the sink, the queue and the encoder alike,
    // so the three stay in step.
    if (!frame)
        return;
    // The sink and the queue must receive identical bytes. finish() compares the size of the
    // drained sink with the bytes the pump sent, and any difference sends the capture to batch
    // transcription. The sink comes first because the queue then takes the frame by move.
    route.sink->append(*frame);
    route.queue->enqueue(std::move(*frame));
    if (route.m4a)
        route.m4a->append(buffer);
}

QByteArray LiveDictationCapture::wav(const QByteArray& pcm)
{
    // Adds the same length of silence that finishEncoding() asks of the M4A encoder, so both
    // formats of a recording end alike.
    return WAVWrapper::wrap(pcm, quint32(sampleRate), endBoundaryMs);
}

std::optional<QByteArray> LiveDictationCapture::completeRecording(
    const QByteArray& pcm, const tl::expected<QByteArray, QString>& m4a, const Logger& log)
{
    // No captured audio means no recording at all, even if the encoder produced a valid but silent
    // file.
    if (pcm.isEmpty())
        return std::nullopt;
    if (m4a)
        return *m4a;
    log.error(QStringLiteral("No M4A of this capture (%1) — its recording goes as WAV"), m4a.error());
    return wav(pcm);
}

tl::expected<QByteArray, QString> LiveDictationCapture::finishEncoding()
{
    // Takes the encoder out of the member before finishing it, so it is finished at most once; a
    // second call reports that no encoder was open.
    const std::shared_ptr<M4ASink> m4a = std::exchange(m_m4a, nullptr);
    if (!m4a)
        return tl::unexpected(QStringLiteral("the encoder did not open"));
    return m4a->finish(endBoundaryMs);
}

// --- Start ---

QCoro::Task<tl::expected<void, LiveTranscriptionError>> LiveDictationCapture::start(
    std::shared_ptr<MicCaptureSession> session, std::optional<QString> appBundleID,
    DictationProcessingPolicy processingPolicy, std::optional<QUuid> clientRecordingId, Callbacks callbacks)
{
    // Holds the capture alive across the wait below, even if the caller lets go of it meanwhile.
    // The other member coroutines do the same.
    const auto self = shared_from_this();
    // What a previous capture left goes; the room for a whole capture is taken now, so
    // appends on the capture queue do not reallocate.
    (void)m_sink->drain();
    m_sink->reserve(PCMSink::captureCapBytes);
    m_m4a.reset();
    // A missing encoder does not fail the start. m_m4a stays null, route() skips it, and
    // completeRecording() later wraps the PCM as WAV.
    auto opened = m_options.openEncoder ? m_options.openEncoder() : M4ASink::openInMemory();
    if (opened)
        m_m4a = std::make_shared<M4ASink>(std::move(*opened));
    else
        m_log.error(QStringLiteral("The M4A encoder did not open (%1) — this capture's recording goes as WAV"),
            opened.error().description());
    const QUuid id = QUuid::createUuid();
    m_activeCaptureID = id;
    // Raising the generation takes the capture over from any finish(), cancel() or earlier start()
    // that is still waiting; each sees the change when it resumes and leaves the shared members
    // alone.
    const std::uint64_t generation = ++m_generation;
    m_processingPolicy = processingPolicy;

    // Each capture gets its own queue, so a pump left over from an earlier one cannot take frames
    // of this one.
    const auto queue = std::make_shared<LiveFrameQueue>();
    m_frameQueue = queue;
    // At most one level about every 33 ms reaches the coalescer, however small the microphone's
    // buffers are.
    const auto throttle
        = std::make_shared<LevelThrottle>(std::chrono::duration<double>(1.0 / 30.0), m_options.levelClock);
    const auto coalescer = std::make_shared<LevelUpdateCoalescer>();
    const std::weak_ptr<LiveDictationCapture> weak = self;

    // The route owns all it needs by shared pointer and reaches the capture only weakly, so
    // buffers can be handled without touching members that the main thread changes, and the
    // microphone does not keep the capture alive.
    BufferRoute bufferRoute { throttle, coalescer, m_sink, queue,
        [weak, id, coalescer, onLevel = callbacks.onLevel] {
            postToMain([weak, id, coalescer, onLevel] {
                // The level is read when the main thread gets to it, not when it was posted, so a
                // busy main thread shows the newest value instead of working through old ones.
                const float latest = coalescer->takeLatest();
                const auto capture = weak.lock();
                if (capture && capture->m_activeCaptureID == id && onLevel)
                    onLevel(latest);
            });
        },
        m_m4a };
    MicCaptureSession::BufferHandler bufferHandler
        = [bufferRoute = std::move(bufferRoute)](AudioPCMBuffer buffer) { route(buffer, bufferRoute); };
    // Only reports the failure to the caller and changes no state. The capture still has to be
    // ended with finish(), which receives the failure from the microphone session itself.
    MicCaptureSession::FailureHandler failureHandler
        = [weak, id, onFailure = callbacks.onFailure](const MicCaptureError& error) {
              postToMain([weak, id, onFailure, error] {
                  const auto capture = weak.lock();
                  if (!capture || capture->m_activeCaptureID != id)
                      return;
                  capture->m_log.error(QStringLiteral("Live microphone failed: %1"), error.description());
                  if (onFailure)
                      onFailure(error);
              });
          };

    // Sink, queue and encoder are all in place before this call, as buffers may arrive before the
    // wait returns.
    auto starting = session->start(std::move(failureHandler), std::move(bufferHandler));
    const tl::expected<void, MicCaptureError> started = co_await starting;
    if (m_generation != generation) {
        // A cancel (or a newer start) came while the microphone was starting and owns the
        // capture now; the microphone this start opened must not stay on.
        (void)session->stop();
        queue->finish();
        co_return tl::unexpected(LiveTranscriptionError::startFailed());
    }
    // A microphone that started may already have failed again by the time this resumes, so a
    // successful start also checks for a recorded failure.
    std::optional<MicCaptureError> failure;
    if (!started)
        failure = started.error();
    else
        failure = session->lastFailure();
    if (failure) {
        (void)session->stop();
        m_activeCaptureID.reset();
        queue->finish();
        m_frameQueue.reset();
        m_m4a.reset();
        m_log.error(QStringLiteral("Live capture start failed: %1"), failure->description());
        co_return tl::unexpected(LiveTranscriptionError::startFailed());
    }

    // These two are set only once the microphone is known to run. Until then finish() returns an
    // empty result, and m_running must be true before the connect task starts or that task would
    // give up at its first check.
    m_capture = session;
    m_running = true;
    m_log.info(QStringLiteral("Live capture started on '%1' (16 kHz mono linear16) — socket connecting in background"),
        session->activeDeviceName());

    // Filler words are sent only when the policy enables them. The vocabulary travels separately
    // because it is given when a client is created, not when a prepared one is started.
    ConnectArgs args { id, callbacks.onSpeech, callbacks.onUsageLimitReached, m_preparedClient,
        LiveTranscriptionClient::StartOptions { processingPolicy.cleanupRequested,
            processingPolicy.fillerWordsEnabled ? processingPolicy.fillerWords : QStringList(), appBundleID,
            clientRecordingId },
        processingPolicy.vocabulary, queue };
    m_connectTask = LiveTaskHandle<bool>::launch(
        [self, args = std::move(args)](std::stop_token stop) { return connect(self, args, stop); });
    // Success means that the microphone records. The socket may still fail, and then the capture
    // goes on and ends in batch transcription.
    co_return tl::expected<void, LiveTranscriptionError> {};
}

// Returns true when the socket became ready, even if the capture had ended by then. The real
// outcome is the stored m_client and the running pump; finish() waits for this task but ignores
// its value.
QCoro::Task<bool> LiveDictationCapture::connect(
    std::shared_ptr<LiveDictationCapture> self, ConnectArgs args, std::stop_token stop)
{
    const auto began = SteadyClock::now();
    // Must be asked again after every wait, because finish(), cancel() or a newer start may have
    // run in between.
    const auto stillCurrent
        = [&] { return self->m_running && self->m_activeCaptureID == args.captureID && !stop.stop_requested(); };
    if (!stillCurrent())
        co_return false;

    // The relay is handed to the client, which the capture holds in m_client. A strong reference
    // here could tie the two into a cycle that never frees.
    const std::weak_ptr<LiveDictationCapture> weak = self;
    std::function<void()> relay = [weak, id = args.captureID, onSpeech = args.onSpeech] {
        postToMain([weak, id, onSpeech] {
            const auto capture = weak.lock();
            if (capture && capture->m_activeCaptureID == id && onSpeech)
                onSpeech();
        });
    };

    std::shared_ptr<LiveTranscriptionClient> client;
    // Stays empty only if no prepared socket could be tried, and that alone leads to the token
    // path below. A prepared socket that was tried and failed is not followed by a second attempt.
    std::optional<tl::expected<void, LiveClientFailure>> outcome;
    if (args.preparedClient) {
        auto asking = args.preparedClient->isPreparedForRecording();
        const bool usable = co_await asking;
        if (usable) {
            self->m_log.info(QStringLiteral("Using pre-authenticated edge socket for this capture"));
            client = args.preparedClient;
            auto starting = client->startPrepared(args.startOptions, relay, handshakeTimeoutMs, stop);
            outcome = co_await starting;
        } else {
            args.preparedClient->close();
        }
    }
    if (!outcome) {
        auto fetching = self->m_tokenSource.currentRealtimeAccessToken();
        const std::optional<QString> token = co_await fetching;
        // The microphone keeps running without a token. No client is stored, so finish() finds
        // none and hands over the recording.
        if (!token || token->isEmpty()) {
            self->m_log.error(QStringLiteral("No access token for live streaming — this capture will use batch STT"));
            co_return false;
        }
        client = LiveTranscriptionClient::create(self->m_endpoint, args.vocabulary);
        // The prepared wait is not cut short by a stop: a refusal that arrives after the
        // capture ended is still told apart from other failures.
        auto preparing = client->prepare(*token, prepareTimeoutMs);
        tl::expected<void, LiveClientFailure> prepared = co_await preparing;
        if (prepared) {
            auto starting = client->startPrepared(args.startOptions, relay, handshakeTimeoutMs, stop);
            outcome = co_await starting;
        } else {
            outcome = std::move(prepared);
        }
    }

    if (*outcome) {
        // There is no wait between this check and storing the client and pump below, so no other
        // coroutine on this thread can end the capture in between.
        if (!stillCurrent()) {
            // The capture stopped, was cancelled or superseded while the socket started.
            client->close();
            co_return true;
        }
        self->m_log.info(QStringLiteral("⏱ live socket ready %1 ms after record start — flushing buffered frames"),
            millisecondsSince(began));
        self->m_client = client;
        const auto pumpStart = SteadyClock::now();
        // Pump and capture share one start time, from which finish() estimates how much paced
        // catch-up is still to come.
        self->m_pumpStartedAt = pumpStart;
        self->m_pumpTask = LiveFramePump::launch(args.queue, client, pumpStart);
        co_return true;
    }

    const LiveClientFailure& failure = outcome->error();
    // Our own stop ended the ready wait; the client has closed itself.
    if (std::holds_alternative<LiveCancelled>(failure))
        co_return false;
    const LiveTranscriptionError& error = std::get<LiveTranscriptionError>(failure);
    // Most connection failures are only logged, as the recording can still be transcribed. This
    // kind is passed to the caller, but only for a capture that is still current; stopping the
    // microphone is left to the caller.
    if (connectFailureEndsCapture(error)) {
        if (stillCurrent()) {
            self->m_log.error(QStringLiteral("Live socket refused: usage limit reached — ending capture"));
            if (args.onUsageLimitReached)
                args.onUsageLimitReached();
        } else {
            self->m_log.info(
                QStringLiteral("Live socket usage-limit refusal arrived after its capture ended — ignored"));
        }
    } else {
        self->m_log.error(QStringLiteral("Live socket failed to connect (%1) — this capture will use batch STT"),
            error.description());
    }
    co_return false;
}

// --- Finish ---

QCoro::Task<LiveDictationCapture::Result> LiveDictationCapture::finish(qint64 timeoutMs)
{
    const auto self = shared_from_this();
    // One absolute deadline serves every wait below, so time spent in an early step shortens the
    // later ones instead of adding to the total.
    const LiveStopBudget budget(timeoutMs, LiveStopBudget::nowNanoseconds());
    const auto remaining = [&budget] { return budget.remainingMilliseconds(LiveStopBudget::nowNanoseconds()); };
    // Copied before the first wait, because cancel() resets the member to the raw policy and a
    // newer start replaces it.
    const DictationProcessingPolicy policy = m_processingPolicy;
    if (!m_running)
        co_return Result::empty(policy);
    // A cancel or a new start while this stop waits takes the capture over: from then on
    // nothing of it may reach the caller.
    const std::uint64_t generation = m_generation;
    // Checked after each wait. Without it a stop that was overtaken would clear the queue, pump or
    // socket of the newer capture.
    const auto superseded = [this, generation] { return m_generation != generation; };

    // The microphone tail.
    std::optional<MicCaptureError> failure;
    if (const std::shared_ptr<MicCaptureSession> session = m_capture) {
        auto tail = session->stopAfterTail(stopTail);
        failure = co_await tail;
        // cancel() empties m_capture, so a changed pointer shows the takeover as well as the
        // generation does.
        if (m_capture != session || superseded()) {
            m_log.info(QStringLiteral("Live capture cancelled during the stop tail — nothing to finalize"));
            co_return Result::empty(policy);
        }
        m_capture.reset();
    }
    // Drained only after the microphone has stopped, so its size is the full byte count that the
    // transport is measured against below.
    const QByteArray pcm = m_sink->drain();
    if (failure) {
        std::optional<QByteArray> partial = completeRecording(pcm, finishEncoding(), m_log);
        auto exiting = finishAfterMicrophoneFailure(*failure, std::move(partial), policy, budget);
        Result result = co_await exiting;
        co_return result;
    }

    // A socket still connecting gets a short last chance, leaving a reserve for the rest.
    if (!m_client && m_connectTask) {
        const qint64 left = remaining();
        if (left > 1200) {
            // Keeps 1200 ms back for flush, boundary and final, and waits 1000 ms at most. With
            // 3000 ms left it waits 1000, with 1500 it waits 300, and with 1200 or less it does
            // not wait.
            const qint64 waitMs = std::min<qint64>(left - 1200, 1000);
            m_log.info(QStringLiteral("Stop arrived during live handshake — waiting up to %1 ms"), waitMs);
            auto waiting = bounded(*m_connectTask, waitMs);
            (void)co_await waiting;
            if (superseded())
                co_return Result::empty(policy);
        }
    }
    // Cleared only after the handshake wait. connect() checks m_running and the capture id before
    // it stores its client, so clearing them earlier would make it close a socket that became
    // ready during that wait.
    m_running = false;
    m_activeCaptureID.reset();
    if (!m_client) {
        if (m_connectTask)
            m_connectTask->requestStop();
        m_log.error(QStringLiteral(
            "Live socket was not ready within the reliability budget — using batch STT for this capture"));
    }
    m_connectTask.reset();

    // The flush.
    qint64 estimateMs = 0;
    if (m_pumpStartedAt)
        estimateMs = PCMStreamPacing::remainingCatchUpMilliseconds(
            pcm.size(), nanosecondsBetween(*m_pumpStartedAt, SteadyClock::now()));
    const auto drainStarted = SteadyClock::now();
    std::shared_ptr<LiveTranscriptionClient> client = m_client;
    // The pump is told the queue has ended before anything waits, so the encoder's last
    // frames are encoded here while the pump sends the rest on its own thread.
    auto flushing = endFramePump(true, remaining());
    const std::optional<QByteArray> audio = completeRecording(pcm, finishEncoding(), m_log);
    const FramePumpResult flushed = co_await flushing;
    if (superseded()) {
        releaseAbandoned(client);
        co_return Result::empty(policy);
    }
    m_pumpStartedAt.reset();
    const std::uint64_t drainNs = nanosecondsBetween(drainStarted, SteadyClock::now());
    if (drainNs >= 50000000 || estimateMs >= 50)
        m_log.info(QStringLiteral("⏱ live frame drain took %1 ms before finalize — waiting on paced catch-up of audio "
                                  "queued before the socket was ready (estimate %2 ms, %3 bytes)"),
            qint64(drainNs / 1000000), estimateMs, qint64(pcm.size()));

    // The end boundary, only once every captured byte reached the socket.
    const bool transportComplete
        = !flushed.timedOut && flushed.droppedFrames == 0 && flushed.sentBytes == qint64(pcm.size());
    bool boundaryDelivered = transportComplete;
    qint64 expectedAudioBytes = pcm.size();
    client = m_client;
    if (transportComplete && !pcm.isEmpty() && client) {
        auto boundary = LiveTaskHandle<bool>::launch([client](std::stop_token) { return sendBoundary(client); });
        auto waiting = bounded(boundary, remaining());
        const std::optional<bool> sent = co_await waiting;
        if (superseded()) {
            releaseAbandoned(client);
            co_return Result::empty(policy);
        }
        // An empty value means the budget ran out and false means the send failed; both count as
        // not delivered.
        if (sent == true) {
            m_log.info(QStringLiteral("Sent %1 ms live end boundary before finalize"), endBoundaryMs);
            // The server is to confirm the silence too. Three seconds of 16 kHz mono linear16 are
            // 96000 bytes and a 600 ms boundary adds 19200, so 115200 are expected.
            expectedAudioBytes += PCMEndBoundary::linear16Silence(sampleRate, endBoundaryMs).size();
        } else {
            m_log.error(QStringLiteral("Live end-boundary send failed — using complete batch fallback"));
            boundaryDelivered = false;
        }
    }

    // The final wait.
    const qint64 waitMs = LiveFinalBudget::finalWaitMilliseconds(
        timeoutMs, remaining(), LiveFinalBudget::streamedDurationMilliseconds(expectedAudioBytes));
    std::optional<LiveValidatedFinal> final;
    std::optional<QString> timeoutSpeech;
    // Separates a final that was asked for and missed from one never asked for. Only the first
    // leaves a late-final watch behind.
    bool waitRan = false;
    client = m_client;
    if (boundaryDelivered && transportComplete && waitMs > 0 && client) {
        waitRan = true;
        auto finalizing = LiveTaskHandle<std::optional<LiveValidatedFinal>>::launch(
            [client, expectedAudioBytes, waitMs](
                std::stop_token stop) { return finalizeUnlessStopped(client, expectedAudioBytes, waitMs, stop); });
        // The guard outlasts the client's own wait for the final.
        auto waiting = bounded(finalizing, waitMs + 150);
        const std::optional<std::optional<LiveValidatedFinal>> outcome = co_await waiting;
        if (superseded()) {
            releaseAbandoned(client);
            co_return Result::empty(policy);
        }
        // Two levels of optional: the outer is empty when the guard ran out, the inner when the
        // client returned no valid final. Both leave final unset.
        if (outcome && *outcome)
            final = **outcome;
        if (!final) {
            auto asking = client->recoverableSpeech();
            timeoutSpeech = co_await asking;
            if (superseded()) {
                releaseAbandoned(client);
                co_return Result::empty(policy);
            }
        }
    }

    // What the server asked for the recording, from the socket still in use.
    RecordingUploadFields retention;
    // Read before the socket is closed or given to the watch below, while this capture still owns
    // it.
    if (const auto current = m_client) {
        auto reading = current->retention();
        retention = co_await reading;
        if (superseded()) {
            releaseAbandoned(current);
            co_return Result::empty(policy);
        }
    }

    // A final that missed its wait may still come: the watch owns the socket from here and
    // closes it when it ends. Otherwise the socket closes now.
    std::shared_ptr<LateFinalWatch> lateFinal;
    if (const auto current = m_client) {
        if (waitRan && !final)
            lateFinal = LateFinalWatch::start(current, expectedAudioBytes);
        else
            current->close();
    }
    m_client.reset();

    // The choice: live text only when every byte demonstrably reached the socket.
    const bool recorded = !pcm.isEmpty();
    if (flushed.timedOut && recorded) {
        m_log.error(QStringLiteral("Live frame flush exceeded the stop budget — using complete batch fallback"));
        co_return transportFallback(audio, policy);
    }
    if (flushed.droppedFrames > 0 && recorded) {
        m_log.error(QStringLiteral("%1 frame(s) never reached the socket — discarding the partial live transcript and "
                                   "using batch STT instead"),
            flushed.droppedFrames);
        co_return transportFallback(audio, policy);
    }
    if (flushed.sentBytes != qint64(pcm.size()) && recorded) {
        m_log.error(QStringLiteral("Live transport sent %1 of %2 PCM bytes — using complete batch fallback"),
            flushed.sentBytes, qint64(pcm.size()));
        co_return transportFallback(audio, policy);
    }
    // No watch can be lost through these early returns: one is started only after a final wait,
    // which requires complete transport and a delivered boundary.
    if (!boundaryDelivered && recorded)
        co_return transportFallback(audio, policy);

    if (final) {
        // This choice affects the log line only; stopResult() delivers both kinds as an accepted
        // final. An empty text has nothing to clean up, so it needs no AI proof.
        if (final->aiProcessed() || final->text.isEmpty())
            m_log.info(QStringLiteral("Verified live final delivered (%1 chars, revision %2)"), characters(final->text),
                final->transcriptRevision);
        else
            m_log.info(QStringLiteral("Provider-final live STT without AI proof (%1 chars, revision %2)"),
                characters(final->text), final->transcriptRevision);
    } else if (const auto draft = streamDraft(timeoutSpeech)) {
        m_log.error(QStringLiteral("Live final missed its wait — %1 chars of stream draft kept for History only; "
                                   "transcribing complete audio"),
            characters(*draft));
    } else {
        m_log.error(QStringLiteral("Live final was absent or failed validation — batch fallback (%1 PCM bytes)"),
            qint64(pcm.size()));
    }
    co_return stopResult(final, timeoutSpeech, lateFinal, audio, policy, retention.retainRecording,
        retention.recordingUploadUrl, retention.recordingObjectKey);
}

// Ends a capture whose microphone died. It skips the handshake wait, the boundary and the final,
// since live text of a broken recording would not be used.
QCoro::Task<LiveDictationCapture::Result> LiveDictationCapture::finishAfterMicrophoneFailure(MicCaptureError failure,
    std::optional<QByteArray> recording, DictationProcessingPolicy policy, LiveStopBudget budget)
{
    const auto self = shared_from_this();
    const std::uint64_t generation = m_generation;
    m_running = false;
    m_activeCaptureID.reset();
    if (m_connectTask) {
        m_connectTask->requestStop();
        m_connectTask.reset();
    }
    // The count of sent bytes no longer matters, so the pump gets at most 100 ms to wind down, or
    // less if the budget is nearly spent.
    const qint64 pumpWaitMs = std::min<qint64>(budget.remainingMilliseconds(LiveStopBudget::nowNanoseconds()), 100);
    auto ending = endFramePump(false, pumpWaitMs);
    (void)co_await ending;
    if (m_generation != generation)
        co_return Result::empty(policy);
    m_pumpStartedAt.reset();
    if (const auto client = std::exchange(m_client, nullptr))
        client->close();
    m_log.error(QStringLiteral("Rejecting incomplete capture after terminal microphone failure"));

    // The audio before the failure is kept as a partial recording: never pasted on its
    // own, but not lost either.
    if (recording)
        m_log.info(QStringLiteral("Keeping the %1 bytes captured before the microphone failure as a partial recording"),
            qint64(recording->size()));
    co_return Result(std::nullopt, std::move(recording), false, std::nullopt, nullptr, failure, policy, false,
        std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// Closes the queue and waits for the pump up to timeoutMs. With flush the pump may send what is
// queued; without it the pump is also told to stop. The result tells a timeout, the bytes sent and
// the frames dropped.
QCoro::Task<LiveDictationCapture::FramePumpResult> LiveDictationCapture::endFramePump(bool flush, qint64 timeoutMs)
{
    const auto self = shared_from_this();
    const std::uint64_t generation = m_generation;
    // Queue and pump are copied because a newer start may replace both members during the wait;
    // this call must end the pair it began with.
    const std::shared_ptr<LiveFrameQueue> queue = m_frameQueue;
    const std::optional<LiveTaskHandle<qint64>> pump = m_pumpTask;
    // The pump still takes what is queued, then sees the end.
    if (queue)
        queue->finish();
    if (!flush && pump)
        pump->requestStop();
    FramePumpResult result;
    if (pump) {
        auto waiting = bounded(*pump, timeoutMs);
        const std::optional<qint64> sent = co_await waiting;
        if (sent)
            result.sentBytes = *sent;
        else
            result.timedOut = true;
        // Whoever took the capture over meanwhile ends the pump and counts its drops.
        if (m_generation != generation)
            co_return result;
    }
    m_pumpTask.reset();
    if (queue)
        result.droppedFrames = queue->droppedCount();
    if (result.droppedFrames > 0)
        m_log.error(
            QStringLiteral("Live capture dropped %1 PCM frame(s) to a full queue — the socket was not draining"),
            result.droppedFrames);
    m_frameQueue.reset();
    co_return result;
}

void LiveDictationCapture::releaseAbandoned(const std::shared_ptr<LiveTranscriptionClient>& client)
{
    // A cancel has closed and cleared it already; after a newer start it is still ours.
    if (client && m_client == client) {
        // The comparison above keeps this from closing the socket of a newer capture that has
        // already stored its own.
        client->close();
        m_client.reset();
    }
}

// --- Result ---

LiveDictationCapture::Result LiveDictationCapture::stopResult(const std::optional<LiveValidatedFinal>& final,
    const std::optional<QString>& timeoutSpeech, std::shared_ptr<LateFinalWatch> lateFinal,
    const std::optional<QByteArray>& recording, const DictationProcessingPolicy& policy, bool retainRecording,
    const std::optional<QString>& recordingUploadUrl, const std::optional<QString>& recordingObjectKey)
{
    // An accepted final carries the recording twice, as fallback audio and as the recording to
    // retain, together with the server's retention instructions. Without a final those
    // instructions are dropped and the draft and the watch take their place.
    if (final)
        return Result(final->text, recording, true, std::nullopt, nullptr, std::nullopt, policy, final->aiProcessed(),
            recording, retainRecording, recordingUploadUrl, recordingObjectKey, final->serverDebug,
            final->finalAfterFinalizeMs);
    return Result(std::nullopt, recording, false, streamDraft(timeoutSpeech), std::move(lateFinal), std::nullopt,
        policy, false, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

std::optional<QString> LiveDictationCapture::streamDraft(const std::optional<QString>& speech)
{
    // Absent speech and speech of whitespace only both give no draft, so History gets no blank
    // entry; " hello \n" becomes "hello".
    const QString trimmed = TextUnits::trimWhitespaceAndNewlines(speech.value_or(QString()));
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// --- Cancel ---

QCoro::Task<> LiveDictationCapture::cancel()
{
    const auto self = shared_from_this();
    // Raised before anything else, so every coroutine now waiting finds itself superseded. That
    // includes a start() still opening its microphone, which is not in m_capture yet and which
    // start() then stops itself.
    const std::uint64_t generation = ++m_generation;
    m_running = false;
    if (const auto session = std::exchange(m_capture, nullptr))
        (void)session->stop();
    m_activeCaptureID.reset();
    if (m_connectTask) {
        m_connectTask->requestStop();
        m_connectTask.reset();
    }
    auto ending = endFramePump(false, 100);
    (void)co_await ending;
    // A newer start owns the capture now.
    if (m_generation != generation)
        co_return;
    m_pumpStartedAt.reset();
    if (const auto client = std::exchange(m_client, nullptr))
        client->close();
    (void)m_sink->drain();
    m_m4a.reset();
    // A finish() called after the cancel therefore returns an empty result under the raw policy,
    // not that of the cancelled capture.
    m_processingPolicy = DictationProcessingPolicy::raw();
}

} // namespace quorvik
