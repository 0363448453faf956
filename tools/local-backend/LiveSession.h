#pragma once

#include "RuleCleanup.h"

#include "Utilities/SerialQueue.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrlQuery>

#include <memory>

class QWebSocket;

namespace quorvik::localbackend {

class LocalBackend;

// One live socket: "prepare" is answered "prepared", "ping" "pong", "start" "ready"
// once a decoder is ready; 16 kHz mono linear16 audio is decoded as it arrives on a
// thread of the session's own, each new best guess going out as a "partial"; after
// "finalize" the last guess goes out as the "final", with the byte count received.
// A frame out of place ends the session with an "error" frame.
class LiveSession : public QObject {
    Q_OBJECT
public:
    static constexpr const char* path = "/transcribe-stream";
    static constexpr qsizetype maxFrameBytes = 1 << 20;
    static constexpr qint64 maxAudioBytes = qint64(64) << 20;

    LiveSession(LocalBackend& backend, QWebSocket* socket, QString userID, const QUrlQuery& query, QObject* parent);
    ~LiveSession() override;

private:
    struct Decoding;
    enum class Phase { connected, starting, streaming, finalizing, done };

    void onText(const QString& text);
    void onBinary(const QByteArray& bytes);
    void start(const QJsonObject& frame);
    void finalize(const QJsonObject& frame);
    void send(const QJsonObject& frame);
    void fail(const QString& code, const QString& message);
    void sendFinal(const QString& recognised, qint64 expectedBytes);

    LocalBackend& m_backend;
    QPointer<QWebSocket> m_socket;
    QString m_userID;
    Phase m_phase = Phase::connected;
    bool m_cleanup = true;
    RuleCleanup::Request m_request;
    QString m_clientRecordingId;
    QString m_appID;
    qint64 m_receivedBytes = 0;
    qint64 m_revision = 0;
    QString m_lastPartial;
    std::shared_ptr<Decoding> m_decoding;
    SerialQueue m_queue { QStringLiteral("com.quorvik.local-backend.live") };
};

} // namespace quorvik::localbackend
