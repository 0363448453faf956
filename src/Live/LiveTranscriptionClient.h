#pragma once

#include "Backend/RecordingUploadFields.h"
#include "Live/LiveFinalEnvelope.h"
#include "Live/LiveLateFinal.h"
#include "Live/LiveServerMessage.h"
#include "Live/LiveStartMessage.h"
#include "Live/LiveTranscriptionError.h"
#include "Live/LiveValidatedFinal.h"
#include "Logging/Logger.h"
#include "Utilities/SerialQueue.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

namespace quorvik {

class ContinuousTimer;
class LiveWebSocket;

// The caller's stop token was triggered: not a failure of the socket.
struct LiveCancelled {
    bool operator==(const LiveCancelled&) const = default;
};
using LiveClientFailure = std::variant<LiveTranscriptionError, LiveCancelled>;

// One WebSocket session with the live transcription endpoint, for one capture: open and
// prepare it ahead of speech, start the provider, stream linear16 audio, finalize and hand
// back the final only when it validates.
//
// The client, its socket and its timers live on the live-socket thread ("com.quorvik.live-ws"),
// so a busy main thread never delays a frame. Every public operation may be awaited from
// any thread with an event loop: it runs on the live thread and resumes the caller on its
// own thread. Owners hold clients by shared_ptr; the last owner's release closes the socket.
class LiveTranscriptionClient : public QObject, public std::enable_shared_from_this<LiveTranscriptionClient> {
    Q_OBJECT
public:
    using ServerMessage = LiveServerMessage;
    using StartMessage = LiveStartMessage;

    // Keep-alive while prepared and idle, written by hand: {"type":"ping"}.
    static constexpr char pingFrame[] = "{\"type\":\"ping\"}";
    // Sent when the start frame cannot be encoded: no clean-up, filler words,
    // vocabulary, bundle or recording id.
    static constexpr char fallbackStartFrame[]
        = "{\"type\":\"start\",\"encoding\":\"linear16\",\"sample_rate\":16000,\"channels\":1}";
    static constexpr std::chrono::milliseconds handshakeTimeout { 15000 };
    static constexpr std::chrono::milliseconds keepAliveInterval { 4000 };

    // The timers a client runs, each made by the factory on the live thread.
    enum class Timer { handshake, preparedWait, readyWait, finalWait, keepAlive };
    using TimerFactory = std::function<ContinuousTimer*(Timer, QObject* parent)>;
    struct Options {
        std::shared_ptr<SerialQueue> queue; // default: sharedQueue()
        TimerFactory timers; // default: real ContinuousTimers
    };

    static std::shared_ptr<LiveTranscriptionClient> create(
        const QUrl& endpoint, const QStringList& vocabulary, Options options = {});
    // The one live-socket thread of the program.
    static std::shared_ptr<SerialQueue> sharedQueue();

    ~LiveTranscriptionClient() override;

    // The full socket URL, query items included.
    const QUrl& endpoint() const { return m_endpoint; }
    const QStringList& vocabularyTerms() const { return m_vocabularyTerms; }
    SerialQueue& queue() const { return *m_queue; }

    // Opens the socket with "Authorization: Bearer <token>" (the token is kept nowhere),
    // sends the prepare frame and waits up to timeoutMs for "prepared"; then pings every
    // 4 s while idle. A failure closes the socket.
    [[nodiscard]] QCoro::Task<tl::expected<void, LiveClientFailure>> prepare(
        QString token, qint64 timeoutMs, std::stop_token stop = {});

    struct StartOptions {
        bool cleanup = false;
        QStringList fillerWords;
        std::optional<QString> appBundleID;
        std::optional<QUuid> clientRecordingId;
    };
    // Sends the start frame and waits up to handshakeTimeoutMs for "ready". `onSpeech`
    // is called at most once, on the live thread, when a transcript first holds words.
    // A stop ends the ready wait at once. A failure closes the socket.
    [[nodiscard]] QCoro::Task<tl::expected<void, LiveClientFailure>> startPrepared(
        StartOptions options, std::function<void()> onSpeech, qint64 handshakeTimeoutMs, std::stop_token stop = {});

    QCoro::Task<bool> isPreparedForRecording();
    // One chunk as one binary frame; counted once it was written out.
    [[nodiscard]] QCoro::Task<tl::expected<void, LiveTranscriptionError>> send(QByteArray chunk);
    QCoro::Task<std::optional<LiveValidatedFinal>> finalize(qint64 expectedAudioBytes, qint64 timeoutMs);
    QCoro::Task<std::optional<LiveLateFinal>> awaitLateFinal(qint64 expectedAudioBytes, qint64 timeoutMs);
    QCoro::Task<std::optional<QString>> recoverableSpeech();
    // The retention instructions that came with the final.
    QCoro::Task<RecordingUploadFields> retention();
    // Returns at once; the close runs on the live thread. Releases every wait.
    void close();

    // For code that already runs on the live thread (the frame pump): no hop.
    [[nodiscard]] QCoro::Task<tl::expected<void, LiveTranscriptionError>> sendOnQueue(QByteArray chunk);
    // Several chunks, each its own binary frame, in order, handed to the socket in one
    // write; counted once all of them were written out, none if the write failed.
    [[nodiscard]] QCoro::Task<tl::expected<void, LiveTranscriptionError>> sendOnQueue(QList<QByteArray> chunks);
    // The same without a coroutine, for the frame pump's steady stream: the chunks (`bytes`
    // in all) go to the socket now. `sent`: written out and counted; `draining`: the socket
    // holds part of them, and `drainedOnQueue` waits for the rest and counts them.
    enum class AudioSend { sent, draining, notReady, failed };
    AudioSend sendNowOnQueue(const QList<QByteArray>& chunks, qint64 bytes);
    [[nodiscard]] QCoro::Task<bool> drainedOnQueue(qint64 bytes);
    bool isPreparedForRecordingOnQueue() const;

    // The wire values.
    static QUrl connectionURL(const QUrl& endpoint, const QStringList& vocabulary);
    static LiveTranscriptionError prepareFailure(
        std::optional<int> upgradeStatus, const std::optional<QString>& serverErrorCode, std::optional<int> closeCode);
    // Our own words for a socket error; the socket's errorString() may hold the host or
    // the server's reason phrase.
    static QString socketErrorText(QAbstractSocket::SocketError error);

private:
    LiveTranscriptionClient(const QUrl& endpoint, const QStringList& vocabulary, Options options);

    template <typename T, typename F> QCoro::Task<T> onQueue(F start);

    [[nodiscard]] QCoro::Task<tl::expected<void, LiveClientFailure>> prepareHere(
        QString token, qint64 timeoutMs, std::stop_token stop);
    [[nodiscard]] QCoro::Task<tl::expected<void, LiveClientFailure>> startHere(
        StartOptions options, std::function<void()> onSpeech, qint64 handshakeTimeoutMs, std::stop_token stop);
    QCoro::Task<std::optional<LiveValidatedFinal>> finalizeHere(qint64 expectedAudioBytes, qint64 timeoutMs);
    QCoro::Task<std::optional<LiveLateFinal>> lateFinalHere(qint64 expectedAudioBytes, qint64 timeoutMs);
    std::optional<QString> recoverableSpeechHere() const;
    void closeHere();

    // Socket.
    void openSocket(const QString& token);
    QCoro::Task<bool> waitForConnected();
    QCoro::Task<bool> writeText(QString text);
    QCoro::Task<bool> waitForWritten();
    void onConnected();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onBytesWritten();
    void onTextMessage(const QString& text);
    void onBinaryMessage(const QByteArray& bytes);
    void receiveFailed(const QString& reason);
    void releaseWrites(bool ok);
    std::optional<int> closeCodeForMapping() const;

    // Frames, waits, keep-alive.
    void decode(const QString& text);
    void receivedPartial(const std::optional<QString>& text);
    void handleFinal(const ServerMessage& message);
    QCoro::Task<bool> waitForPrepared(qint64 timeoutMs);
    QCoro::Task<bool> waitForReady(qint64 timeoutMs, std::stop_token stop);
    QCoro::Task<std::optional<LiveFinalEnvelope>> waitForFinal(qint64 timeoutMs);
    // A wait that ends with the awaited frame, a failure or its own timer, whichever comes first.
    template <typename T> struct TimedWaiter {
        Timer timer;
        std::function<void(T)> slot {};
    };
    template <typename T> QCoro::Task<T> waitTimed(TimedWaiter<T>& waiter, T failed, qint64 timeoutMs);
    template <typename T> void resume(TimedWaiter<T>& waiter, T value);
    void resumeAllFailed();
    void markFailed(const QString& reason);
    void announceSpeechIfNeeded(const std::optional<QString>& text);
    void beginPreparedKeepAlive();
    QCoro::Task<> sendPreparedPing();
    std::optional<LiveValidatedFinal> validated(const LiveFinalEnvelope& envelope, qint64 expectedAudioBytes) const;
    ContinuousTimer* timer(Timer kind);
    qint64 millisecondsSince(std::chrono::steady_clock::time_point start) const;

    const Logger m_log { LogCategory::liveWs };
    const QUrl m_endpoint;
    const QStringList m_vocabularyTerms;
    const std::shared_ptr<SerialQueue> m_queue;
    const TimerFactory m_timerFactory;

    LiveWebSocket* m_socket = nullptr;
    bool m_connected = false; // the upgrade succeeded
    bool m_receiving = false; // frames are still read
    std::optional<int> m_upgradeStatus;
    std::optional<int> m_closeCode; // only after a disconnect that followed a connect
    bool m_failed = false;
    std::optional<QString> m_serverErrorCode;
    bool m_prepared = false;
    bool m_ready = false;
    bool m_cleanupRequested = false;
    QStringList m_cleanupFillerWords;
    bool m_closing = false;
    // What one capture streamed and got back: replaced whole when a capture begins.
    struct Transcript {
        qint64 sentAudioBytes = 0;
        bool didReceiveFinal = false;
        bool finalHandedOver = false; // finalize returned the final
        std::optional<LiveFinalEnvelope> finalEnvelope;
        std::optional<qint64> finalAfterFinalizeMs;
        std::optional<QString> rawText;
        RecordingUploadFields retention;
        QString latestPartial;
    };
    Transcript m_transcript;
    bool m_firstPartialLogged = false;
    std::function<void()> m_onSpeech;
    bool m_speechAnnounced = false;
    std::chrono::steady_clock::time_point m_connectedAt {};
    std::optional<std::chrono::steady_clock::time_point> m_finalizeSentAt;

    std::function<void(bool)> m_connectWaiter;
    std::vector<std::function<void(bool)>> m_writeWaiters;
    TimedWaiter<bool> m_preparedWaiter { Timer::preparedWait };
    TimedWaiter<bool> m_readyWaiter { Timer::readyWait };
    TimedWaiter<std::optional<LiveFinalEnvelope>> m_finalWaiter { Timer::finalWait };
    ContinuousTimer* m_timers[5] = {};
};

} // namespace quorvik
