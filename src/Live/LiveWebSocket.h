#pragma once

#include "Live/LiveFrameReader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

class QTcpSocket;

namespace quorvik {

// The client end of one WebSocket connection (RFC 6455) over a QTcpSocket, or a
// QSslSocket with Qt's default verification for wss: the live socket's transport.
//
// It exists for the cost of a send: each call frames its messages (a fresh mask per
// frame, header and masked payload side by side) into one buffer and hands it to the
// socket in one write that leaves at once, where a general client copies, masks and
// buffers each frame on its own and lets it leave on a later turn of the loop.
//
// What it receives is read by a LiveFrameReader: a fault it finds (a message larger than
// `maxMessageBytes`, text that is not UTF-8, anything else the protocol forbids) closes the
// connection with the reader's code. A ping is answered with a pong, a close frame with a
// close frame carrying its code. It offers no extension and no subprotocol. It lives on
// one thread with an event loop, as its socket does.
class LiveWebSocket final : public QObject {
    Q_OBJECT
public:
    // The largest message a peer may make us hold, all its fragments together.
    static constexpr qint64 maxMessageBytes = LiveFrameReader::maxMessageBytes;
    // The largest upgrade response head (status line and headers).
    static constexpr qsizetype maxHandshakeBytes = 16 * 1024;

    // Close codes of the protocol that this side sends or reports.
    enum CloseCode : int {
        closeNormal = 1000,
        closeProtocolError = LiveFrameReader::closeProtocolError,
        closeNoStatus = LiveFrameReader::closeNoStatus, // a close frame without a code
        closeAbnormal = 1006, // the connection ended without a close frame
        closeInvalidText = LiveFrameReader::closeInvalidText,
        closeTooBig = LiveFrameReader::closeTooBig,
    };

    using Header = std::pair<QByteArray, QByteArray>;

    explicit LiveWebSocket(QObject* parent = nullptr);
    ~LiveWebSocket() override;

    // Connects to a ws:// or wss:// URL and asks for the upgrade with the URL's path and
    // query and these headers beside the handshake's own. `connected` follows a valid
    // 101 answer; anything else is an `errorOccurred`, then `disconnected`.
    void open(const QUrl& url, const QList<Header>& headers);

    // The upgrade succeeded and no close frame was sent or received.
    bool isOpen() const { return m_stage == Stage::open; }
    // Each message its own frame, all of them in one write. False when the connection is
    // not open or the socket refused the bytes.
    bool sendText(const QString& text);
    bool sendBinary(const QList<QByteArray>& messages);
    // What the socket still holds of the writes so far; `bytesWritten` tells of progress.
    qint64 bytesToWrite() const;

    // Starts the closing handshake: the peer's close frame ends the connection. Before
    // the upgrade it is an abort.
    void close(int code = closeNormal);
    // Ends the connection at once, without a closing handshake.
    void abort();

    // The code of the peer's close frame (closeNoStatus when it had none), or the one
    // this side closed with on a protocol fault, or closeAbnormal when the connection
    // ended without a close frame; none before it ended.
    std::optional<int> closeCode() const { return m_closeCode; }
    // The HTTP status of an upgrade answered with anything but 101.
    std::optional<int> refusedStatus() const { return m_refusedStatus; }
    // Why the connection failed, in words for the log (no host, no credentials).
    QString errorText() const { return m_errorText; }

signals:
    void connected();
    void disconnected();
    void errorOccurred(QAbstractSocket::SocketError error);
    void textMessageReceived(const QString& text);
    void binaryMessageReceived(const QByteArray& bytes);
    void bytesWritten();

private:
    enum class Stage { idle, connecting, upgrading, open, closing, closed };

    void onSocketConnected();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketDisconnected();

    bool readHandshake();
    void readFrames();
    void closedByPeer(int code);
    void fail(int code, const QString& reason);
    void failHandshake(const QString& reason);
    bool writeFrames(int opcode, const QList<QByteArray>& payloads);
    // Writes the outbox; false when the socket refused it.
    bool writeOut();
    // The socket still holds bytes of an earlier write.
    bool queuedInSocket();
    void appendFrame(int opcode, const char* payload, qint64 size);
    void finish();

    QTcpSocket* m_socket = nullptr;
    Stage m_stage = Stage::idle;
    QByteArray m_request;
    QByteArray m_acceptKey; // the Sec-WebSocket-Accept the answer must carry
    bool m_encrypted = false;
    int m_descriptor = -1; // the plain socket's, once connected
    bool m_queued = false; // a write went through the socket's own buffer

    QByteArray m_handshake; // the upgrade answer received so far
    LiveFrameReader m_reader; // what came after it
    QByteArray m_outbox; // reused for every write

    bool m_closeSent = false;
    std::optional<int> m_closeCode;
    std::optional<int> m_refusedStatus;
    QString m_errorText;
};

} // namespace quorvik
