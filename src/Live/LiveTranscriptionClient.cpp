/*
 * Drives one live transcription session over a WebSocket, from prepare through start, audio and
 * finalize to a validated final. Public operations may be called from any thread: onQueue runs
 * their work on the client's thread and resumes the caller on its own. Session state belongs to
 * that thread, so it has no lock. Socket signals and decoded frames set flags and the transcript,
 * then wake the coroutine waiting on them; timers, failures and closeHere wake it with a failure
 * value. The order is prepare, startPrepared, sends, finalize, then perhaps awaitLateFinal or
 * recoverableSpeech; preparing again starts a new session.
 */
#include "Live/LiveTranscriptionClient.h"

#include "Backend/LogRedaction.h"
#include "Live/LiveFinalValidator.h"
#include "Live/LiveFinalizeMessage.h"
#include "Live/LivePartialFrame.h"
#include "Live/LivePrepareMessage.h"
#include "Live/LiveThreadDispatcher.h"
#include "Live/LiveWaitTimer.h"
#include "Live/LiveWebSocket.h"
#include "Utilities/ContinuousTimer.h"
#include "Utilities/StrictJsonDecoding.h"

#include <QAbstractEventDispatcher>
#include <QHostAddress>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <coroutine>

namespace quorvik {

namespace {

// Both halves are percent-encoded, so a term holding a separator stays one item: "vocab" with
// "a&b" gives "vocab=a%26b" and cannot begin a second parameter.
QByteArray queryItem(const QString& name, const QString& value)
{
    return QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
}

// Suspends until the slot is called; the caller then resumes in a later turn of the
// client's thread, after the operation that resumed it has finished.
template <typename T> struct SlotAwaitable {
    QObject* context;
    // Must outlive the suspension, and whoever calls it must call it once: a second call would
    // resume the coroutine twice. The callers here keep to that by moving the function out of its
    // slot before they call it.
    std::function<void(T)>* slot;
    std::optional<T> value {};

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        *slot = [this, awaiting, context = QPointer<QObject>(context)](T v) {
            // The value is stored in the awaitable itself, which lives in the suspended
            // coroutine's frame, and it must be there before the resume is queued, since
            // await_resume reads it without a check.
            value.emplace(std::move(v));
            QMetaObject::invokeMethod(
                context.data(), [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        };
    }
    T await_resume() { return std::move(*value); }
};

// Runs the work on the queue's thread and hands the result back to the waiting coroutine's thread.
// If that thread's dispatcher is gone by then, the result is dropped and the coroutine is not
// resumed.
template <typename T, typename F>
QCoro::Task<> runOnQueue(F start, std::shared_ptr<std::optional<T>> result, QPointer<QAbstractEventDispatcher> home,
    std::coroutine_handle<> awaiting)
{
    // `start` stays in this coroutine's frame until the task is done. That matters for the lambdas
    // that are coroutines themselves: they read their captures, `self` among them, through the
    // lambda object.
    auto task = start();
    result->emplace(co_await task);
    if (home)
        QMetaObject::invokeMethod(
            home.data(), [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
}

// Lets a coroutine return either a LiveTranscriptionError or a LiveCancelled through one call, as
// both convert to the parameter type.
tl::unexpected<LiveClientFailure> failure(LiveClientFailure f)
{
    return tl::unexpected<LiveClientFailure>(std::move(f));
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// --- Construction ---

std::shared_ptr<SerialQueue> LiveTranscriptionClient::sharedQueue()
{
    // Never destroyed: clients may still be released while the process ends.
    static auto* queue = new std::shared_ptr<SerialQueue>(
        std::make_shared<SerialQueue>(QStringLiteral("com.quorvik.live-ws"), new LiveThreadDispatcher));
    return *queue;
}

// The client must be made here, since the operations call shared_from_this and so need a shared
// owner.
std::shared_ptr<LiveTranscriptionClient> LiveTranscriptionClient::create(
    const QUrl& endpoint, const QStringList& vocabulary, Options options)
{
    auto* client = new LiveTranscriptionClient(endpoint, vocabulary, std::move(options));
    // The client has no timers or socket yet: timer() and openSocket() create them later on the
    // live thread, which is where Qt requires them to be started and stopped.
    client->moveToThread(client->m_queue->thread());
    // Deleted on its own thread, where its socket and timers live.
    return std::shared_ptr<LiveTranscriptionClient>(client, [](LiveTranscriptionClient* c) { c->deleteLater(); });
}

LiveTranscriptionClient::LiveTranscriptionClient(const QUrl& endpoint, const QStringList& vocabulary, Options options)
    : m_endpoint(connectionURL(endpoint, vocabulary))
    , m_vocabularyTerms(vocabulary)
    , m_queue(options.queue ? std::move(options.queue) : sharedQueue())
    , m_timerFactory(options.timers ? std::move(options.timers)
                                    : TimerFactory([](Timer, QObject* parent) { return new LiveWaitTimer(parent); }))
{
}

LiveTranscriptionClient::~LiveTranscriptionClient()
{
    // Runs on the live thread, by way of deleteLater. closeHere takes the socket out of this
    // object's children, so its close handshake can outlast the client.
    closeHere();
}

// Suspends the caller, runs `start` on the queue and returns what its task yields. The calling
// thread needs an event dispatcher, because the resume is posted to it; without one the work still
// runs but the caller stays suspended.
template <typename T, typename F> QCoro::Task<T> LiveTranscriptionClient::onQueue(F start)
{
    struct Hop {
        SerialQueue* queue;
        F start;
        // Shared between the hop and the work on the other thread: the work fills it in before it
        // posts the resume, so await_resume finds a value there.
        std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            QPointer<QAbstractEventDispatcher> home = QAbstractEventDispatcher::instance(QThread::currentThread());
            queue->async([start = std::move(start), result = result, home, awaiting]() mutable {
                runOnQueue<T>(std::move(start), result, home, awaiting);
            });
        }
        T await_resume() { return std::move(**result); }
    };
    // Named, not a temporary: g++ 12 mishandles temporaries in a co_await expression.
    Hop hop { m_queue.get(), std::move(start) };
    T value = co_await hop;
    co_return value;
}

// --- Public operations (any thread) ---
// Each names its work and its awaitable before awaiting them: g++ 12 mishandles the
// temporaries of a co_await expression (HACKING.md, "g++ 12 traps").

QCoro::Task<tl::expected<void, LiveClientFailure>> LiveTranscriptionClient::prepare(
    QString token, qint64 timeoutMs, std::stop_token stop)
{
    // Held by this frame and by the work, so the client outlives the operation even if the caller
    // lets go of it meanwhile. The other operations do the same.
    auto self = shared_from_this();
    auto start
        = [self, token = std::move(token), timeoutMs, stop] { return self->prepareHere(token, timeoutMs, stop); };
    auto task = onQueue<tl::expected<void, LiveClientFailure>>(std::move(start));
    tl::expected<void, LiveClientFailure> result = co_await task;
    co_return result;
}

// Needs a prepared socket, else it ends with notReady at once. `onSpeech` is kept and later called
// on the client's thread, not the caller's, at most once per start.
QCoro::Task<tl::expected<void, LiveClientFailure>> LiveTranscriptionClient::startPrepared(
    StartOptions options, std::function<void()> onSpeech, qint64 handshakeTimeoutMs, std::stop_token stop)
{
    auto self = shared_from_this();
    auto start = [self, options = std::move(options), onSpeech = std::move(onSpeech), handshakeTimeoutMs, stop] {
        return self->startHere(options, onSpeech, handshakeTimeoutMs, stop);
    };
    auto task = onQueue<tl::expected<void, LiveClientFailure>>(std::move(start));
    tl::expected<void, LiveClientFailure> result = co_await task;
    co_return result;
}

QCoro::Task<bool> LiveTranscriptionClient::isPreparedForRecording()
{
    auto self = shared_from_this();
    // The answer is ready at once, but onQueue awaits what its work returns, so a plain read is
    // wrapped in a coroutine. It is true or false for that moment only; a later start checks
    // again.
    auto start = [self]() -> QCoro::Task<bool> { co_return self->isPreparedForRecordingOnQueue(); };
    auto task = onQueue<bool>(std::move(start));
    bool result = co_await task;
    co_return result;
}

// Success means the socket had nothing left to write, not merely that the chunk was buffered, so a
// stalled connection holds the caller. Only then do the bytes count towards the total that
// finalize compares.
QCoro::Task<tl::expected<void, LiveTranscriptionError>> LiveTranscriptionClient::send(QByteArray chunk)
{
    auto self = shared_from_this();
    auto start = [self, chunk = std::move(chunk)] { return self->sendOnQueue(chunk); };
    auto task = onQueue<tl::expected<void, LiveTranscriptionError>>(std::move(start));
    tl::expected<void, LiveTranscriptionError> result = co_await task;
    co_return result;
}

// An empty result covers a byte mismatch, a failed session, an expired wait and a rejected final
// alike. After an expired wait the session is still open, and awaitLateFinal may pick up the
// final.
QCoro::Task<std::optional<LiveValidatedFinal>> LiveTranscriptionClient::finalize(
    qint64 expectedAudioBytes, qint64 timeoutMs)
{
    auto self = shared_from_this();
    auto start = [self, expectedAudioBytes, timeoutMs] { return self->finalizeHere(expectedAudioBytes, timeoutMs); };
    auto task = onQueue<std::optional<LiveValidatedFinal>>(std::move(start));
    std::optional<LiveValidatedFinal> result = co_await task;
    co_return result;
}

QCoro::Task<std::optional<LiveLateFinal>> LiveTranscriptionClient::awaitLateFinal(
    qint64 expectedAudioBytes, qint64 timeoutMs)
{
    auto self = shared_from_this();
    auto start = [self, expectedAudioBytes, timeoutMs] { return self->lateFinalHere(expectedAudioBytes, timeoutMs); };
    auto task = onQueue<std::optional<LiveLateFinal>>(std::move(start));
    std::optional<LiveLateFinal> result = co_await task;
    co_return result;
}

QCoro::Task<std::optional<QString>> LiveTranscriptionClient::recoverableSpeech()
{
    auto self = shared_from_this();
    auto start = [self]() -> QCoro::Task<std::optional<QString>> { co_return self->recoverableSpeechHere(); };
    auto task = onQueue<std::optional<QString>>(std::move(start));
    std::optional<QString> result = co_await task;
    co_return result;
}

QCoro::Task<RecordingUploadFields> LiveTranscriptionClient::retention()
{
    auto self = shared_from_this();
    // Copied on the live thread, because handleFinal writes these fields there when the final
    // arrives.
    auto start = [self]() -> QCoro::Task<RecordingUploadFields> { co_return self->m_transcript.retention; };
    auto task = onQueue<RecordingUploadFields>(std::move(start));
    RecordingUploadFields result = co_await task;
    co_return result;
}

// Returns before the socket is closed. The queued work holds the client, so the caller may release
// it straight after this call.
void LiveTranscriptionClient::close()
{
    auto self = shared_from_this();
    m_queue->async([self] { self->closeHere(); });
}

bool LiveTranscriptionClient::isPreparedForRecordingOnQueue() const
{
    // A started session no longer counts: once the provider is ready the socket belongs to a
    // recording and cannot be handed to another.
    return m_prepared && !m_ready && !m_failed && !m_closing && m_socket;
}

// --- Operations (live thread) ---

QCoro::Task<tl::expected<void, LiveClientFailure>> LiveTranscriptionClient::prepareHere(
    QString token, qint64 timeoutMs, std::stop_token stop)
{
    // Ends the waits of an earlier session and lets go of its socket. It also sets m_closing, so
    // the flags below have to be reset after it, not before.
    closeHere();
    m_failed = false;
    m_serverErrorCode.reset();
    m_prepared = false;
    m_ready = false;
    m_closing = false;
    m_transcript = {};
    m_upgradeStatus.reset();
    m_closeCode.reset();

    const auto encoded = LivePrepareMessage { .vocabulary = m_vocabularyTerms }.encoded();
    if (!encoded) {
        closeHere();
        co_return failure(LiveTranscriptionError::connectFailed());
    }
    openSocket(token);
    token.clear();

    // Qt drops a message sent before the upgrade completes; a socket that never connects
    // is a prepare frame that could not be sent.
    auto connecting = waitForConnected();
    // This wait is bounded by the handshake timer, not by timeoutMs, which starts to count only in
    // waitForPrepared. The whole call can therefore take longer than timeoutMs.
    bool sent = co_await connecting;
    if (sent) {
        auto writing = writeText(*encoded);
        sent = co_await writing;
    }
    if (!sent) {
        // Picks the reason from what the socket reported. With an upgrade refused with 402,
        // onSocketError stores 402 and ends the connect wait with false, `sent` is false here, and
        // the caller gets usageLimitReached instead of connectFailed.
        const auto error = prepareFailure(m_upgradeStatus, m_serverErrorCode, closeCodeForMapping());
        markFailed(QStringLiteral("prepare frame not sent"));
        closeHere();
        // The stop token does not cut the waits of this method short; it decides how a failure is
        // reported. A prepare that succeeds reports success even if a stop was asked for.
        if (stop.stop_requested())
            co_return failure(LiveCancelled {});
        co_return failure(error);
    }
    m_log.info(QStringLiteral("⏱ ws_prepare sent; awaiting edge and provider readiness"));

    auto waiting = waitForPrepared(timeoutMs);
    // True once the "prepared" frame is in, also when it came while the prepare frame was still
    // being written. From here pings hold the idle socket until a start.
    if (co_await waiting) {
        beginPreparedKeepAlive();
        co_return tl::expected<void, LiveClientFailure> {};
    }
    const auto error = prepareFailure(m_upgradeStatus, m_serverErrorCode, closeCodeForMapping());
    closeHere();
    if (stop.stop_requested())
        co_return failure(LiveCancelled {});
    co_return failure(error);
}

QCoro::Task<tl::expected<void, LiveClientFailure>> LiveTranscriptionClient::startHere(
    StartOptions options, std::function<void()> onSpeech, qint64 handshakeTimeoutMs, std::stop_token stop)
{
    if (!m_prepared || m_failed || m_closing || !m_socket)
        co_return failure(LiveTranscriptionError::notReady());
    // Pings belong to the idle time between prepare and start.
    timer(Timer::keepAlive)->stop();

    m_onSpeech = std::move(onSpeech);
    m_speechAnnounced = false;
    // Kept beyond the start frame: validated() checks the final against these two choices, and a
    // late final is taken only when cleanup was asked for.
    m_cleanupRequested = options.cleanup;
    m_cleanupFillerWords = options.fillerWords;
    // Cleared before the frame is written. A "ready" that arrives during the write then sets the
    // flag and waitForReady returns at once; clearing it after the write could lose that answer.
    m_ready = false;
    // The byte count, the partials and any final start afresh, since finalize compares the count
    // with this recording alone.
    m_transcript = {};
    m_connectedAt = std::chrono::steady_clock::now();

    const LiveStartMessage message { .cleanup = options.cleanup,
        .fillerWords = options.fillerWords,
        .vocabulary = m_vocabularyTerms,
        .app_bundle_id = options.appBundleID,
        .clientRecordingId = options.clientRecordingId };
    // A message that cannot be encoded does not stop the recording: the fixed fallback frame is
    // sent in its place, without the options above.
    const QString frame = message.encoded().value_or(QString::fromLatin1(fallbackStartFrame));
    auto writing = writeText(frame);
    if (!co_await writing) {
        m_failed = true;
        m_log.error(QStringLiteral("ws start send failed: %1"), QStringLiteral("start frame not written"));
        closeHere();
        co_return failure(LiveTranscriptionError::connectFailed());
    }
    m_log.info(QStringLiteral("⏱ ws_connect (start frame sent; awaiting provider ready)"));

    auto waiting = waitForReady(handshakeTimeoutMs, stop);
    if (co_await waiting)
        co_return tl::expected<void, LiveClientFailure> {};
    // A timeout, a server error and a lost connection all end the wait with false, and without a
    // stop they are reported as the same handshake timeout. The socket is given up in each case,
    // so another start needs a new prepare.
    closeHere();
    if (stop.stop_requested())
        co_return failure(LiveCancelled {});
    co_return failure(LiveTranscriptionError::providerHandshakeTimedOut());
}

QCoro::Task<tl::expected<void, LiveTranscriptionError>> LiveTranscriptionClient::sendOnQueue(QByteArray chunk)
{
    QList<QByteArray> chunks { std::move(chunk) };
    auto sending = sendOnQueue(std::move(chunks));
    auto sent = co_await sending;
    co_return sent;
}

// Sends the chunks as one unit: they are counted together or not at all. The usual case ends
// inside sendNowOnQueue without suspending; only a socket with bytes left over makes the caller
// wait.
QCoro::Task<tl::expected<void, LiveTranscriptionError>> LiveTranscriptionClient::sendOnQueue(QList<QByteArray> chunks)
{
    qint64 bytes = 0;
    for (const QByteArray& chunk : std::as_const(chunks))
        bytes += chunk.size();
    switch (sendNowOnQueue(chunks, bytes)) {
    case AudioSend::sent:
        co_return tl::expected<void, LiveTranscriptionError> {};
    case AudioSend::notReady:
        co_return tl::unexpected(LiveTranscriptionError::notReady());
    case AudioSend::failed:
        co_return tl::unexpected(LiveTranscriptionError::sendFailed());
    case AudioSend::draining:
        break;
    }
    // Follows directly on the send with no suspension between, so m_socket, which waitForWritten
    // reads unchecked, is still the socket that took the chunks.
    auto draining = drainedOnQueue(bytes);
    if (!co_await draining)
        co_return tl::unexpected(LiveTranscriptionError::sendFailed());
    co_return tl::expected<void, LiveTranscriptionError> {};
}

// Does not suspend, so state cannot change between the check and the write. On `draining` the
// bytes are not yet counted; the caller must go on to drainedOnQueue with the same number. Chunks
// of 3200 and 1600 bytes give 4800, added here if the socket is empty afterwards, or there once it
// is.
LiveTranscriptionClient::AudioSend LiveTranscriptionClient::sendNowOnQueue(
    const QList<QByteArray>& chunks, qint64 bytes)
{
    // finalizeHere sets m_closing, so audio that comes after it is refused here and cannot change
    // the count sent in the finalize frame.
    if (!m_ready || m_failed || m_closing || m_transcript.didReceiveFinal || !m_socket)
        return AudioSend::notReady;
    // The frames leave together, in one write; most sends are out at once and need no
    // wait for the socket.
    if (!m_socket->sendBinary(chunks)) {
        markFailed(QStringLiteral("audio frame not written"));
        return AudioSend::failed;
    }
    if (m_socket->bytesToWrite() > 0)
        return AudioSend::draining;
    m_transcript.sentAudioBytes += bytes;
    return AudioSend::sent;
}

QCoro::Task<bool> LiveTranscriptionClient::drainedOnQueue(qint64 bytes)
{
    auto draining = waitForWritten();
    if (!co_await draining) {
        markFailed(QStringLiteral("audio frame not written"));
        co_return false;
    }
    // Counted only after the drain. A finalize that runs before this line sees the smaller total
    // and refuses.
    m_transcript.sentAudioBytes += bytes;
    co_return true;
}

QCoro::Task<std::optional<LiveValidatedFinal>> LiveTranscriptionClient::finalizeHere(
    qint64 expectedAudioBytes, qint64 timeoutMs)
{
    // The count must match exactly: with 28800 bytes sent and 32000 expected, nothing is sent to
    // the server and the result is empty. A final for part of the audio is thus not asked for.
    if (!m_ready || m_failed || m_transcript.sentAudioBytes != expectedAudioBytes) {
        if (m_transcript.sentAudioBytes != expectedAudioBytes)
            m_log.error(QStringLiteral("Live byte mismatch before finalize: sent=%1 expected=%2"),
                m_transcript.sentAudioBytes, expectedAudioBytes);
        co_return std::nullopt;
    }
    // The server may send its final before it is asked. If it passes validation it is returned
    // without a finalize frame.
    if (m_transcript.finalEnvelope) {
        if (auto accepted = validated(*m_transcript.finalEnvelope, expectedAudioBytes)) {
            m_transcript.finalHandedOver = true;
            co_return accepted;
        }
    }
    // Stops further audio from here on, and also opens the two follow-ups: lateFinalHere and
    // recoverableSpeechHere give nothing while this is false.
    m_closing = true;
    // Taken before the write, so the reported delay includes the time the frame needs to leave.
    m_finalizeSentAt = std::chrono::steady_clock::now();
    if (!m_socket)
        co_return std::nullopt;
    const QString finalizeFrame = LiveFinalizeMessage { .expected_audio_bytes = expectedAudioBytes }.encoded();
    auto writing = writeText(finalizeFrame);
    if (!co_await writing) {
        markFailed(QStringLiteral("finalize frame not written"));
        co_return std::nullopt;
    }
    m_log.info(QStringLiteral("⏱ finalize_sent (%1 bytes)"), expectedAudioBytes);

    auto waiting = waitForFinal(timeoutMs);
    const auto envelope = co_await waiting;
    // An expired wait does not mark the session failed or close the socket, so frames are still
    // received and lateFinalHere can wait again.
    if (!envelope)
        co_return std::nullopt;
    auto accepted = validated(*envelope, expectedAudioBytes);
    // Marks the final as delivered, so that lateFinalHere does not hand the same text over a
    // second time.
    if (accepted)
        m_transcript.finalHandedOver = true;
    co_return accepted;
}

QCoro::Task<std::optional<LiveLateFinal>> LiveTranscriptionClient::lateFinalHere(
    qint64 expectedAudioBytes, qint64 timeoutMs)
{
    // A final that came in after the final wait gave up is still this one, unless the
    // finalize handed it over already: the wait below hands it over at once.
    if (!m_cleanupRequested || !m_closing || m_failed || m_transcript.finalHandedOver || !m_finalizeSentAt
        || m_transcript.sentAudioBytes != expectedAudioBytes || timeoutMs < 1)
        co_return std::nullopt;
    // Waits for the same final with a new time limit, and sends no second finalize frame.
    auto waiting = waitForFinal(timeoutMs);
    const auto envelope = co_await waiting;
    if (!envelope)
        co_return std::nullopt;
    auto accepted = validated(*envelope, expectedAudioBytes);
    if (!accepted)
        co_return std::nullopt;
    // Logged before the return below moves the text out; afterwards its length would no longer be
    // there to read.
    m_log.info(QStringLiteral("⏱ late_final_accepted (%1 chars, %2 ms after finalize, ai=%3)"),
        qint64(accepted->text.size()), millisecondsSince(*m_finalizeSentAt), accepted->aiProcessed());
    co_return LiveLateFinal { std::move(*accepted), m_transcript.retention.retainRecording,
        m_transcript.retention.recordingUploadUrl, m_transcript.retention.recordingObjectKey };
}

std::optional<QString> LiveTranscriptionClient::recoverableSpeechHere() const
{
    // Gives text only once the session is closing and no final came. While audio still streams, or
    // after a final, there is nothing to recover, even if that final was rejected.
    if (m_transcript.didReceiveFinal || !m_closing)
        return std::nullopt;
    return LiveTimeoutSpeech::select(m_transcript.rawText, std::nullopt, m_transcript.latestPartial);
}

// Can be run repeatedly: a second call finds the slots and the socket already taken and changes
// nothing more. The waiters it ends are resumed in a later turn, when the whole close is done.
void LiveTranscriptionClient::closeHere()
{
    m_closing = true;
    m_prepared = false;
    m_ready = false;
    // Looks at the stored pointers instead of calling timer(), which would create the missing
    // timers just to stop them, even during destruction.
    for (Timer kind : { Timer::preparedWait, Timer::keepAlive, Timer::readyWait, Timer::finalWait, Timer::handshake }) {
        if (m_timers[int(kind)])
            m_timers[int(kind)]->stop();
    }
    resumeAllFailed();
    if (auto waiter = std::exchange(m_connectWaiter, {}))
        waiter(false);
    // Done while m_socket is still set, because releaseWrites disconnects bytesWritten from it.
    releaseWrites(false);
    m_receiving = false;

    if (LiveWebSocket* socket = std::exchange(m_socket, nullptr)) {
        // Nothing the socket reports from now on concerns this client.
        socket->disconnect(this);
        // Without a parent the socket survives the client's deletion and can finish its close
        // handshake; from here it must delete itself.
        socket->setParent(nullptr);
        if (m_connected && socket->isOpen()) {
            QObject::connect(socket, &LiveWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(LiveWebSocket::closeNormal);
            // A server that never answers the close handshake does not keep it open.
            QTimer::singleShot(2000, socket, [socket] {
                // The timer is bound to the socket, so if the handshake ended and deleted it
                // earlier, this does not run.
                socket->abort();
                socket->deleteLater();
            });
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    // Reset last: the choice above between a close handshake and an abort reads it.
    m_connected = false;
}

// --- Socket ---

void LiveTranscriptionClient::openSocket(const QString& token)
{
    m_socket = new LiveWebSocket(this);
    m_connected = false;
    // Opens the gate for incoming frames and failures. It closes with the first failure, an error
    // frame, the final or closeHere.
    m_receiving = true;
    // Connected before open() is called, so no result of the attempt can be missed.
    connect(m_socket, &LiveWebSocket::connected, this, &LiveTranscriptionClient::onConnected);
    connect(m_socket, &LiveWebSocket::disconnected, this, &LiveTranscriptionClient::onDisconnected);
    connect(m_socket, &LiveWebSocket::errorOccurred, this, &LiveTranscriptionClient::onSocketError);
    connect(m_socket, &LiveWebSocket::textMessageReceived, this, &LiveTranscriptionClient::onTextMessage);
    connect(m_socket, &LiveWebSocket::binaryMessageReceived, this, &LiveTranscriptionClient::onBinaryMessage);

    // Audio and the personal dictionary travel only over TLS, but to this machine.
    const QString scheme = m_endpoint.scheme();
    const bool allowed
        = scheme == QStringLiteral("wss") || (scheme == QStringLiteral("ws") && isLoopbackHost(m_endpoint.host()));
    if (!allowed) {
        m_log.error(QStringLiteral("ws refused: the live endpoint must be wss (ws only on loopback)"));
        m_receiving = false;
        return;
    }

    // The upgrade has no time-out of its own.
    timer(Timer::handshake)->start(handshakeTimeout);
    m_socket->open(m_endpoint, { { "Authorization", "Bearer " + token.toUtf8() } });
}

QCoro::Task<bool> LiveTranscriptionClient::waitForConnected()
{
    if (m_connected)
        co_return true;
    if (!m_socket || !m_receiving)
        co_return false;
    // There is one slot, so a newer wait ends the older one with false instead of leaving it
    // suspended for good.
    if (auto pending = std::exchange(m_connectWaiter, {}))
        pending(false);
    SlotAwaitable<bool> awaitable { this, &m_connectWaiter };
    auto value = co_await awaitable;
    co_return value;
}

// True once the socket's whole outgoing buffer is empty, including frames queued by others. On
// false it neither logs nor marks the session failed; that is left to the caller.
QCoro::Task<bool> LiveTranscriptionClient::writeText(QString text)
{
    if (!m_socket || !m_connected || !m_socket->sendText(text))
        co_return false;
    auto written = waitForWritten();
    const bool ok = co_await written;
    co_return ok;
}

// Needs m_socket to be set. Several callers may wait at once, and they are released together when
// the buffer is empty or the socket fails.
QCoro::Task<bool> LiveTranscriptionClient::waitForWritten()
{
    // Written out once nothing is left to write: a stalled socket holds the caller.
    if (m_socket->bytesToWrite() == 0)
        co_return true;
    std::function<void(bool)> slot;
    SlotAwaitable<bool> awaitable { this, &slot };
    // Joins the single-slot awaitable to the list of waiters: the inner await_suspend fills
    // `slot`, which is then moved to the list. In the other order an empty function would be
    // listed, and calling it would throw.
    struct Register {
        SlotAwaitable<bool>& inner;
        std::function<void(bool)>& slot;
        std::vector<std::function<void(bool)>>& waiters;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            inner.await_suspend(h);
            waiters.push_back(std::move(slot));
        }
        bool await_resume() { return inner.await_resume(); }
    };
    // Heard only while someone waits: most writes leave at once, and each would
    // otherwise pass through the slot for nothing.
    if (m_writeWaiters.empty())
        connect(m_socket, &LiveWebSocket::bytesWritten, this, &LiveTranscriptionClient::onBytesWritten);
    Register registration { awaitable, slot, m_writeWaiters };
    const bool written = co_await registration;
    co_return written;
}

void LiveTranscriptionClient::releaseWrites(bool ok)
{
    // The list is emptied first, so the next waitForWritten finds it empty and connects
    // bytesWritten again after the disconnect below.
    auto waiters = std::exchange(m_writeWaiters, {});
    if (m_socket && !waiters.empty())
        disconnect(m_socket, &LiveWebSocket::bytesWritten, this, &LiveTranscriptionClient::onBytesWritten);
    for (auto& waiter : waiters)
        waiter(ok);
}

void LiveTranscriptionClient::onBytesWritten()
{
    // The signal also comes for partial writes; with bytes still left, the waiters stay.
    if (m_socket && m_socket->bytesToWrite() == 0)
        releaseWrites(true);
}

void LiveTranscriptionClient::onConnected()
{
    m_connected = true;
    timer(Timer::handshake)->stop();
    if (auto waiter = std::exchange(m_connectWaiter, {}))
        waiter(true);
}

void LiveTranscriptionClient::onDisconnected()
{
    timer(Timer::handshake)->stop();
    // Only a socket that was open has a close code.
    if (m_connected && m_socket)
        m_closeCode = m_socket->closeCode();
    const QString fault = m_socket ? m_socket->errorText() : QString();
    // The connect and write waiters are released here, because resumeAllFailed does not cover them
    // and receiveFailed may return early.
    if (auto waiter = std::exchange(m_connectWaiter, {}))
        waiter(false);
    releaseWrites(false);
    receiveFailed(fault.isEmpty() ? QStringLiteral("connection closed") : fault);
}

void LiveTranscriptionClient::onSocketError(QAbstractSocket::SocketError error)
{
    // An HTTP status is taken only before the connection is up, when the error may be the server's
    // refusal to upgrade.
    if (!m_connected && m_socket)
        m_upgradeStatus = m_socket->refusedStatus();
    // A refused upgrade is logged as what it is, not as a refused connection.
    const std::optional<int> refusedWith = m_connected ? std::nullopt : m_upgradeStatus;
    const QString fault = m_socket ? m_socket->errorText() : QString();
    if (auto waiter = std::exchange(m_connectWaiter, {}))
        waiter(false);
    releaseWrites(false);
    if (refusedWith)
        receiveFailed(QStringLiteral("upgrade refused with HTTP %1").arg(*refusedWith));
    else
        receiveFailed(fault.isEmpty() ? socketErrorText(error) : fault);
}

// Reports the end of the connection once. If an error and a disconnect both arrive, the second
// finds m_receiving false and returns; the same holds after a final or an error frame, so the
// normal end of a session is not logged as a failure.
void LiveTranscriptionClient::receiveFailed(const QString& reason)
{
    if (!m_receiving)
        return;
    m_receiving = false;
    if (m_transcript.didReceiveFinal)
        return;
    m_failed = true;
    m_log.error(QStringLiteral("ws recv error: %1"), reason);
    resumeAllFailed();
}

void LiveTranscriptionClient::onTextMessage(const QString& text)
{
    // Frames that arrive after the final, an error or a close are dropped, so they cannot alter a
    // finished transcript.
    if (m_receiving)
        decode(text);
}

void LiveTranscriptionClient::onBinaryMessage(const QByteArray& bytes)
{
    if (!m_receiving)
        return;
    if (const auto text = ServerMessage::frameText(bytes))
        decode(*text);
}

std::optional<int> LiveTranscriptionClient::closeCodeForMapping() const
{
    // With no close code the mapping gets 0, which matches no special case in prepareFailure and
    // ends as a failed connection.
    return m_closeCode.value_or(0);
}

// --- Frames ---

void LiveTranscriptionClient::decode(const QString& text)
{
    // Partials come twice a second while audio streams: their usual shape is read without
    // the full decoding.
    if (std::optional<QString> partial = LivePartialFrame::text(text)) {
        receivedPartial(partial);
        return;
    }
    const auto message = ServerMessage::decodeFrame(text);
    if (!message) {
        // An unreadable frame is skipped and the session goes on. The log gets its size, not its
        // content, which may be speech.
        m_log.error(QStringLiteral("ws undecodable frame (%1 bytes)"), qint64(text.toUtf8().size()));
        return;
    }
    const QString& type = message->type;
    if (type == QStringLiteral("prepared")) {
        // The flag is set before the waiter is resumed. If nobody waits yet, resume does nothing
        // and waitForPrepared finds the flag later; "ready" works the same way.
        m_prepared = true;
        m_log.info(QStringLiteral("⏱ edge socket prepared"));
        resume(m_preparedWaiter, true);
    } else if (type == QStringLiteral("pong")) {
    } else if (type == QStringLiteral("ready")) {
        m_ready = true;
        m_log.info(QStringLiteral("⏱ provider_ready at %1 ms"), millisecondsSince(m_connectedAt));
        resume(m_readyWaiter, true);
    } else if (type == QStringLiteral("partial")) {
        receivedPartial(message->text);
    } else if (type == QStringLiteral("raw")) {
        // The `raw` field wins over `text` when both are present. The result serves
        // recoverableSpeechHere.
        m_transcript.rawText = message->raw ? message->raw : message->text;
        m_log.info(QStringLiteral("⏱ diagnostic_raw_received (%1 chars, %2 ms after finalize; delivery=forbidden)"),
            qint64(message->text.value_or(QString()).size()),
            m_finalizeSentAt ? millisecondsSince(*m_finalizeSentAt) : qint64(-1));
        announceSpeechIfNeeded(message->text);
    } else if (type == QStringLiteral("final")) {
        handleFinal(*message);
    } else if (type == QStringLiteral("error")) {
        m_failed = true;
        // Stored for prepareFailure, which runs when the waiting prepareHere resumes. Receiving
        // ends on the next line, so the disconnect that may follow does not log a second failure.
        m_serverErrorCode = message->code;
        m_receiving = false;
        m_log.error(QStringLiteral("ws server error: code=%1"), LogRedaction::codeField(message->code));
        resumeAllFailed();
    } else {
        // Unknown types leave the session untouched; the log takes the name through LogRedaction
        // because it comes from the server.
        m_log.debug(QStringLiteral("ws ignored frame type: %1"), LogRedaction::codeField(type));
    }
}

void LiveTranscriptionClient::receivedPartial(const std::optional<QString>& text)
{
    // Each partial replaces the one before; they are not joined. A partial without text leaves the
    // last one in place.
    if (text)
        m_transcript.latestPartial = *text;
    if (!m_firstPartialLogged) {
        m_firstPartialLogged = true;
        m_log.info(QStringLiteral("⏱ first_partial at %1 ms"), millisecondsSince(m_connectedAt));
    }
    announceSpeechIfNeeded(text);
}

// Stores the final and what goes with it before waking the waiter. If nobody is waiting, because
// it came early or after the wait expired, the stored envelope is what finalizeHere or
// waitForFinal finds later.
void LiveTranscriptionClient::handleFinal(const ServerMessage& message)
{
    const LiveFinalEnvelope envelope = LiveFinalEnvelope::from(message);
    m_transcript.finalEnvelope = envelope;
    // A raw text from an earlier "raw" frame is kept when the final brings none.
    if (message.raw)
        m_transcript.rawText = message.raw;
    m_transcript.didReceiveFinal = true;
    m_receiving = false; // a session handles one final
    m_transcript.retention = { message.retainRecording, message.recordingUploadUrl, message.recordingObjectKey };
    // The log shows -1 for a final that came before any finalize; the transcript holds an empty
    // value in that case, so the validator does not see a made-up delay.
    qint64 elapsed = -1;
    if (m_finalizeSentAt) {
        elapsed = millisecondsSince(*m_finalizeSentAt);
        m_transcript.finalAfterFinalizeMs = elapsed;
    } else {
        m_transcript.finalAfterFinalizeMs.reset();
    }
    m_log.info(QStringLiteral("⏱ final_received (%1 chars, %2 ms after finalize, complete=%3, ai=%4, "
                              "raw_fallback=%5, bytes=%6, revision=%7)"),
        qint64(message.text.value_or(QString()).size()), elapsed, message.complete == true,
        message.ai_succeeded == true, message.safe_raw_fallback == true, message.audio_bytes.value_or(-1),
        message.transcript_revision.value_or(-1));
    if (const auto& debug = message.debug) {
        m_log.info(QStringLiteral("⏱ server: provider=%1 provider_final=%2ms cleanup=%3ms cache_hit=%4 "
                                  "requests=%5 truncated=%6"),
            LogRedaction::codeField(debug->provider_completion.value_or(QStringLiteral("?"))),
            debug->provider_final_ms.value_or(debug->dg_final_ms.value_or(-1)), debug->cleanup_ms.value_or(-1),
            debug->cleanup_cache_hit == true, debug->cleanup_requests.value_or(-1), debug->model_truncated == true);
    }
    resume(m_finalWaiter, std::optional<LiveFinalEnvelope>(envelope));
}

void LiveTranscriptionClient::announceSpeechIfNeeded(const std::optional<QString>& text)
{
    // Blank text is no proof of speech: "  " is passed over and does not use up the single
    // announcement, while a later "hi" triggers it.
    if (m_speechAnnounced || !text || text->trimmed().isEmpty())
        return;
    // Set before the callback runs, so a partial handled from within it could not announce again.
    m_speechAnnounced = true;
    m_log.info(QStringLiteral("Speech confirmed by transcript"));
    if (m_onSpeech)
        m_onSpeech();
}

// Checks a final against the cleanup choices of the last start and the client's vocabulary. It
// does not record the hand-over; callers set finalHandedOver themselves.
std::optional<LiveValidatedFinal> LiveTranscriptionClient::validated(
    const LiveFinalEnvelope& envelope, qint64 expectedAudioBytes) const
{
    auto result = LiveFinalValidator::validate(envelope, expectedAudioBytes, m_cleanupRequested, m_cleanupFillerWords,
        m_vocabularyTerms, m_transcript.finalAfterFinalizeMs);
    if (!result)
        m_log.error(QStringLiteral(
            "Rejected live final: incomplete, byte/revision mismatch, AI cleanup failure, or raw-content loss"));
    return result;
}

// --- Waits ---

QCoro::Task<bool> LiveTranscriptionClient::waitForPrepared(qint64 timeoutMs)
{
    // The answer may have come before the wait began, so the flags are checked first. The waits
    // for ready and for the final do the same.
    if (m_prepared)
        co_return true;
    if (m_failed || m_closing)
        co_return false;
    auto waiting = waitTimed(m_preparedWaiter, false, timeoutMs);
    const bool value = co_await waiting;
    co_return value;
}

QCoro::Task<bool> LiveTranscriptionClient::waitForReady(qint64 timeoutMs, std::stop_token stop)
{
    if (m_ready)
        co_return true;
    if (m_failed || m_closing)
        co_return false;
    // A stop ends the wait with "no", on this thread.
    QPointer<LiveTranscriptionClient> guard(this);
    // A stop may come from another thread, or run this at once if it was already requested. Either
    // way the cancel is queued, and waitTimed below sets its slot before this thread returns to
    // its loop, so the cancel finds a waiter. If the wait has ended by then, resume does nothing.
    std::stop_callback onStop(stop, [guard] {
        QMetaObject::invokeMethod(
            guard.data(),
            [guard] {
                if (guard)
                    guard->resume(guard->m_readyWaiter, false);
            },
            Qt::QueuedConnection);
    });
    auto waiting = waitTimed(m_readyWaiter, false, timeoutMs);
    const bool value = co_await waiting;
    co_return value;
}

QCoro::Task<std::optional<LiveFinalEnvelope>> LiveTranscriptionClient::waitForFinal(qint64 timeoutMs)
{
    if (m_transcript.finalEnvelope)
        co_return m_transcript.finalEnvelope;
    // Unlike the other waits this one does not look at m_closing, which finalizeHere has already
    // set by the time it waits here.
    if (m_failed)
        co_return std::nullopt;
    auto waiting = waitTimed(m_finalWaiter, std::optional<LiveFinalEnvelope> {}, timeoutMs);
    auto value = co_await waiting;
    co_return value;
}

// Shared by the three waits with a time limit. The result comes from whichever calls resume first:
// a frame, the timer, a stop, a failure or a close.
template <typename T>
QCoro::Task<T> LiveTranscriptionClient::waitTimed(TimedWaiter<T>& waiter, T failed, qint64 timeoutMs)
{
    resume(waiter, std::move(failed)); // an earlier wait of this kind ends with its failure value
    // Started after the resume above, because ending an earlier wait stops this same timer.
    timer(waiter.timer)->start(std::chrono::milliseconds(timeoutMs));
    SlotAwaitable<T> awaitable { this, &waiter.slot };
    T value = co_await awaitable;
    co_return value;
}

template <typename T> void LiveTranscriptionClient::resume(TimedWaiter<T>& waiter, T value)
{
    // Emptying the slot first makes the first result win: a timeout and a frame that come close
    // together wake the coroutine once, and the later one finds nothing to call.
    auto slot = std::exchange(waiter.slot, {});
    if (!slot)
        return;
    timer(waiter.timer)->stop();
    slot(std::move(value));
}

void LiveTranscriptionClient::resumeAllFailed()
{
    // Each kind of wait may or may not have a waiter; an empty slot is skipped. Those waiting for
    // the connection or a write are released separately.
    resume(m_preparedWaiter, false);
    resume(m_readyWaiter, false);
    resume(m_finalWaiter, std::optional<LiveFinalEnvelope> {});
}

void LiveTranscriptionClient::markFailed(const QString& reason)
{
    // Once the final is in, a failed send no longer matters and must not turn a good session into
    // a failed one.
    if (m_transcript.didReceiveFinal)
        return;
    m_failed = true;
    m_log.error(QStringLiteral("ws send failed: %1"), reason);
    resumeAllFailed();
}

void LiveTranscriptionClient::beginPreparedKeepAlive()
{
    timer(Timer::keepAlive)->start(keepAliveInterval);
}

QCoro::Task<> LiveTranscriptionClient::sendPreparedPing()
{
    // Holds the client for the length of the send.
    auto self = shared_from_this();
    // Checked here and again after the write: during the suspension the session may have started,
    // failed or closed, and then the timer must not be armed again.
    if (m_prepared && !m_ready && !m_failed && !m_closing && m_socket) {
        const QString ping = QString::fromLatin1(pingFrame);
        auto writing = writeText(ping);
        if (!co_await writing)
            markFailed(QStringLiteral("ping not written"));
    }
    if (m_prepared && !m_ready && !m_failed && !m_closing && m_socket)
        timer(Timer::keepAlive)->start(keepAliveInterval);
}

// Creates each timer on first use and connects its timeout once, so later starts add no second
// handler. The client is passed to the factory as the parent.
ContinuousTimer* LiveTranscriptionClient::timer(Timer kind)
{
    ContinuousTimer*& slot = m_timers[int(kind)];
    if (slot)
        return slot;
    slot = m_timerFactory(kind, this);
    switch (kind) {
    case Timer::handshake:
        connect(slot, &ContinuousTimer::timeout, this, [this] {
            if (m_connected || !m_socket)
                return;
            m_log.error(QStringLiteral("ws upgrade timed out"));
            // The waiter is taken before the abort, so whatever the abort makes the socket report
            // finds the slot already empty.
            if (auto waiter = std::exchange(m_connectWaiter, {}))
                waiter(false);
            m_socket->abort();
        });
        break;
    case Timer::preparedWait:
        connect(slot, &ContinuousTimer::timeout, this, [this] {
            // A timeout that comes after the answer, or with nobody waiting, is ignored. The ready
            // and final timers have the same check.
            if (!m_preparedWaiter.slot || m_prepared)
                return;
            m_log.error(QStringLiteral("Edge socket preparation timed out"));
            resume(m_preparedWaiter, false);
        });
        break;
    case Timer::readyWait:
        connect(slot, &ContinuousTimer::timeout, this, [this] {
            if (!m_readyWaiter.slot || m_ready)
                return;
            m_log.error(QStringLiteral("Provider-ready handshake timed out"));
            resume(m_readyWaiter, false);
        });
        break;
    case Timer::finalWait:
        connect(slot, &ContinuousTimer::timeout, this, [this] {
            if (!m_finalWaiter.slot || m_transcript.didReceiveFinal)
                return;
            m_log.error(
                QStringLiteral("⏱ Live final wait expired — complete-audio batch will transcribe this capture"));
            // Ends the wait with no envelope but leaves m_failed unset and the socket open, which
            // is what makes a late final possible.
            resume(m_finalWaiter, std::optional<LiveFinalEnvelope> {});
        });
        break;
    case Timer::keepAlive:
        connect(slot, &ContinuousTimer::timeout, this, [this] { sendPreparedPing(); });
        break;
    }
    return slot;
}

qint64 LiveTranscriptionClient::millisecondsSince(std::chrono::steady_clock::time_point start) const
{
    // Uses the steady clock, so a change of the system time does not distort the delay. Fractions
    // are cut off: 1999 microseconds give 1 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// --- Wire values ---

QUrl LiveTranscriptionClient::connectionURL(const QUrl& endpoint, const QStringList& vocabulary)
{
    // An invalid endpoint is passed on unchanged; openSocket then decides by its scheme and host
    // whether to try it.
    if (!endpoint.isValid())
        return endpoint;
    QByteArrayList items;
    // The endpoint's own query comes first and is kept. With "a=1" there and the one term "x y",
    // the result is "a=1&long_window=1&vocab=x%20y"; each further term adds another vocab item.
    const QString existing = endpoint.query(QUrl::FullyEncoded);
    if (!existing.isEmpty())
        items.append(existing.toUtf8());
    items.append(queryItem(QStringLiteral("long_window"), QStringLiteral("1")));
    for (const QString& term : vocabulary)
        items.append(queryItem(QStringLiteral("vocab"), term));
    QUrl url = endpoint;
    url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
    // If the assembled query is not accepted, the plain endpoint is used, without the vocabulary
    // in the URL. The prepare and start frames still carry the terms.
    if (!url.isValid())
        return endpoint;
    return url;
}

LiveTranscriptionError LiveTranscriptionClient::prepareFailure(
    std::optional<int> upgradeStatus, const std::optional<QString>& serverErrorCode, std::optional<int> closeCode)
{
    // An empty optional equals no number, so a missing status or code falls through to the next
    // check. Any one of the three signs is enough for the usage limit; everything else is a failed
    // connection.
    if (upgradeStatus == 402)
        return LiveTranscriptionError::usageLimitReached();
    if (serverErrorCode == QStringLiteral("usage_limit_reached"))
        return LiveTranscriptionError::usageLimitReached();
    if (closeCode == 4402)
        return LiveTranscriptionError::usageLimitReached();
    return LiveTranscriptionError::connectFailed();
}

// Used by onSocketError when the socket has no error text of its own. Errors without a case here
// keep their number, so the log can still tell them apart.
QString LiveTranscriptionClient::socketErrorText(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("closed by the server");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("host not found");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("timed out");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("network error");
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("TLS handshake failed");
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
        return QStringLiteral("proxy error");
    default:
        return QStringLiteral("socket error %1").arg(int(error));
    }
}

} // namespace quorvik
