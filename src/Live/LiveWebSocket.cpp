/*
 * Opens a WebSocket as the client and carries messages both ways over one TCP or TLS socket.
 * open() builds the request, onSocketConnected() sends it, and onReadyRead() collects the answer
 * until readHandshake() accepts it; later bytes go to the frame reader, whose events readFrames()
 * acts on. Outgoing messages are framed by appendFrame() into the shared m_outbox and leave
 * through writeOut(). m_stage decides what an entry point may do, and the read path checks it
 * again after its signals, because a slot may close or abort.
 */
#include "Live/LiveWebSocket.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtEndian>

#include <cstring>

#include <sys/socket.h>

namespace quorvik {

namespace {

// The fixed GUID of RFC 6455 that both sides append to the handshake key; with another value a
// correct answer would fail the accept check.
constexpr char acceptSuffix[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool holdsLineBreakOrNul(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// The value of one header of a response head, names compared without case; empty when absent.
QByteArray headerValue(const QList<QByteArray>& lines, QByteArrayView name)
{
    // The first match wins. A line with no colon or no name is skipped, and trimming also drops
    // the '\r' that splitting at '\n' leaves behind.
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && QByteArrayView(line).first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

bool listsToken(const QByteArray& value, QByteArrayView token)
{
    for (const QByteArray& item : value.split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Masking keys come from the system's generator, a block at a time: one key per frame
// without a call into the kernel for each.
class MaskKeys {
public:
    quint32 next()
    {
        // m_used starts at the array's size, so the first call fills the block, and so does the
        // call after each 64 keys.
        if (m_used == std::size(m_keys)) {
            QRandomGenerator::system()->fillRange(m_keys);
            m_used = 0;
        }
        return m_keys[m_used++];
    }

private:
    quint32 m_keys[64] {};
    std::size_t m_used = std::size(m_keys);
};

thread_local MaskKeys maskKeys;

} // namespace

LiveWebSocket::LiveWebSocket(QObject* parent)
    : QObject(parent)
{
}

LiveWebSocket::~LiveWebSocket()
{
    if (m_socket) {
        // Cut off first: abort() can emit disconnected at once, which would run finish() and
        // signal from an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// --- Opening ---

void LiveWebSocket::open(const QUrl& url, const QList<Header>& headers)
{
    // Nothing sets the stage back to idle, so an object opens one connection in its life and
    // ignores a second call.
    if (m_stage != Stage::idle)
        return;
    m_stage = Stage::connecting;
    const QString scheme = url.scheme();
    m_encrypted = scheme == QStringLiteral("wss");
    const auto refuse = [this](const QString& reason) {
        // Reported from the loop, as a failure to connect would be.
        QMetaObject::invokeMethod(
            this, [this, reason] { failHandshake(reason); }, Qt::QueuedConnection);
    };
    if (!url.isValid() || url.host().isEmpty() || (!m_encrypted && scheme != QStringLiteral("ws"))) {
        refuse(QStringLiteral("not a WebSocket URL"));
        return;
    }

    // Four 32-bit values fill the 16 bytes, which base64 turns into 24 characters. The answer must
    // prove that its sender read this key, so the expected digest is worked out now for
    // readHandshake() to compare.
    QByteArray key(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 4);
    key = key.toBase64();
    m_acceptKey = QCryptographicHash::hash(key + acceptSuffix, QCryptographicHash::Sha1).toBase64();

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets; they keep its colons apart from the port's, so ::1
    // with port 8080 becomes [::1]:8080.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());

    m_request = "GET " + target + " HTTP/1.1\r\nHost: " + host
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key
        + "\r\nSec-WebSocket-Version: 13\r\n";
    for (const auto& [name, value] : headers) {
        // A header may not end the line early and smuggle in another.
        if (name.isEmpty() || holdsLineBreakOrNul(name) || name.contains(':') || holdsLineBreakOrNul(value)) {
            m_request.clear();
            refuse(QStringLiteral("a header holds a line break or NUL"));
            return;
        }
        m_request += name + ": " + value + "\r\n";
    }
    m_request += "\r\n";

    if (m_encrypted) {
        auto* socket = new QSslSocket(this);
        m_socket = socket;
        // Waits for encrypted because connected comes before the TLS handshake is done, too early
        // to send the request.
        connect(socket, &QSslSocket::encrypted, this, &LiveWebSocket::onSocketConnected);
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &LiveWebSocket::onSocketConnected);
    }
    connect(m_socket, &QTcpSocket::readyRead, this, &LiveWebSocket::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &LiveWebSocket::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &LiveWebSocket::onSocketDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &LiveWebSocket::bytesWritten);
    if (m_encrypted)
        static_cast<QSslSocket*>(m_socket)->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    else
        m_socket->connectToHost(url.host(), quint16(url.port(80)));
}

void LiveWebSocket::onSocketConnected()
{
    if (m_stage != Stage::connecting)
        return;
    m_stage = Stage::upgrading;
    // Each message is one write: nothing gains from waiting to fill a segment.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_descriptor = int(m_socket->socketDescriptor());
    // Set before the write, so that writeOut() sends nothing directly while the request may still
    // sit in the socket's buffer.
    m_queued = true;
    m_socket->write(m_request);
    m_socket->flush();
    // It holds the credentials: kept no longer than needed.
    m_request.fill('\0');
    m_request.clear();
}

// False means that the head is incomplete, that the upgrade failed, or that a slot ended the
// connection; the caller then reads no frames.
bool LiveWebSocket::readHandshake()
{
    const qsizetype end = m_handshake.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_handshake.size() > maxHandshakeBytes)
            failHandshake(QStringLiteral("upgrade answer too long"));
        return false;
    }
    // A long head that arrives together with its blank line never meets the check above, so the
    // limit is applied here too.
    if (end > maxHandshakeBytes) {
        failHandshake(QStringLiteral("upgrade answer too long"));
        return false;
    }
    const QList<QByteArray> lines = m_handshake.first(end).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    bool numeric = false;
    const int code = status.value(1).toInt(&numeric);
    if (!status.value(0).startsWith("HTTP/1.") || !numeric || status.value(1).size() != 3) {
        failHandshake(QStringLiteral("upgrade answer is not HTTP"));
        return false;
    }
    if (code != 101) {
        m_refusedStatus = code;
        failHandshake(QStringLiteral("upgrade refused with HTTP %1").arg(code));
        return false;
    }
    if (headerValue(lines, "Upgrade").compare("websocket", Qt::CaseInsensitive) != 0
        || !listsToken(headerValue(lines, "Connection"), "upgrade")) {
        failHandshake(QStringLiteral("upgrade answer without the WebSocket upgrade"));
        return false;
    }
    if (headerValue(lines, "Sec-WebSocket-Accept") != m_acceptKey) {
        failHandshake(QStringLiteral("upgrade answer with a wrong accept key"));
        return false;
    }
    // None was offered: a peer choosing one speaks something else.
    if (!headerValue(lines, "Sec-WebSocket-Extensions").isEmpty()
        || !headerValue(lines, "Sec-WebSocket-Protocol").isEmpty()) {
        failHandshake(QStringLiteral("upgrade answer with an extension or subprotocol"));
        return false;
    }
    // Frames may have come right behind the answer.
    m_reader.append(QByteArrayView(m_handshake).sliced(end + 4));
    m_handshake = {};
    // Open before the signal, so a slot of connected can send at once. That slot may also close or
    // abort, hence the stage test in the return.
    m_stage = Stage::open;
    emit connected();
    return m_stage == Stage::open;
}

void LiveWebSocket::failHandshake(const QString& reason)
{
    if (m_stage == Stage::closed)
        return;
    m_errorText = reason;
    m_request.clear();
    const bool hadSocket = m_socket;
    // The socket's own events no longer concern a connection that failed here.
    if (m_socket)
        m_socket->disconnect(this);
    // Closed before the signals, so a slot that calls close() or abort() finds nothing left to do.
    // The socket no longer reports here, so disconnected is emitted below by hand.
    m_stage = Stage::closed;
    emit errorOccurred(QAbstractSocket::ConnectionRefusedError);
    if (m_socket)
        m_socket->abort();
    if (hadSocket)
        emit disconnected();
}

// --- Receiving ---

void LiveWebSocket::onReadyRead()
{
    if (m_stage != Stage::upgrading && m_stage != Stage::open && m_stage != Stage::closing)
        return;
    const qint64 available = m_socket->bytesAvailable();
    if (m_stage == Stage::upgrading) {
        if (available > 0)
            m_handshake += m_socket->read(available);
        if (!readHandshake())
            return;
    } else {
        m_reader.receive(qsizetype(available), [this](char* to, qsizetype size) { return m_socket->read(to, size); });
    }
    readFrames();
}

void LiveWebSocket::readFrames()
{
    // One read can bring several frames. The stage is tested before each, since a slot of the
    // previous message may have closed or aborted.
    while (m_stage == Stage::open || m_stage == Stage::closing) {
        // Once a close frame went out, data is read only to reach the peer's close.
        m_reader.setDelivering(m_stage == Stage::open);
        std::optional<LiveFrameReader::Event> event = m_reader.next();
        if (!event)
            return;
        using Kind = LiveFrameReader::Event::Kind;
        switch (event->kind) {
        case Kind::text:
            emit textMessageReceived(event->text);
            break;
        case Kind::binary:
            emit binaryMessageReceived(event->bytes);
            break;
        case Kind::ping:
            // No pong once our close frame went out: the protocol allows no frame behind it.
            if (m_stage == Stage::open) {
                m_outbox.resize(0);
                appendFrame(LiveFrameReader::opPong, event->bytes.constData(), event->bytes.size());
                writeOut();
            }
            break;
        case Kind::pong:
            break;
        case Kind::close:
            closedByPeer(event->code);
            return;
        case Kind::fault:
            fail(event->code, event->reason);
            return;
        }
    }
}

void LiveWebSocket::closedByPeer(int code)
{
    m_closeCode = code;
    if (!m_closeSent) {
        // The answer carries the peer's code back, as the closing handshake asks.
        m_closeSent = true;
        m_outbox.resize(0);
        char echoed[2];
        qToBigEndian<quint16>(quint16(code), echoed);
        // 1005 stands for a missing code and may not travel in a frame, so the answer to it has an
        // empty payload. A code of 1000 goes back as the bytes 03 E8.
        appendFrame(LiveFrameReader::opClose, echoed, code == closeNoStatus ? 0 : 2);
        m_queued = true;
        m_socket->write(m_outbox);
    }
    // From here a socket error counts as part of the ending and is not reported.
    // disconnectFromHost() lets bytes still queued, such as the close frame, go out first.
    m_stage = Stage::closing;
    m_socket->disconnectFromHost();
}

// Emits no errorOccurred: the owner learns of the fault from disconnected, with closeCode() and
// errorText() set here. A code already recorded is kept, and a close frame already sent is not
// repeated.
void LiveWebSocket::fail(int code, const QString& reason)
{
    m_errorText = reason;
    if (!m_closeCode)
        m_closeCode = code;
    if (!m_closeSent) {
        m_closeSent = true;
        m_outbox.resize(0);
        char payload[2];
        qToBigEndian<quint16>(quint16(code), payload);
        appendFrame(LiveFrameReader::opClose, payload, 2);
        m_queued = true;
        m_socket->write(m_outbox);
    }
    m_stage = Stage::closing;
    m_socket->disconnectFromHost();
}

// --- Sending ---

bool LiveWebSocket::sendText(const QString& text)
{
    return writeFrames(LiveFrameReader::opText, { text.toUtf8() });
}

bool LiveWebSocket::sendBinary(const QList<QByteArray>& messages)
{
    return writeFrames(LiveFrameReader::opBinary, messages);
}

bool LiveWebSocket::writeFrames(int opcode, const QList<QByteArray>& payloads)
{
    if (m_stage != Stage::open)
        return false;
    m_outbox.resize(0);
    for (const QByteArray& payload : payloads)
        appendFrame(opcode, payload.constData(), payload.size());
    return writeOut();
}

bool LiveWebSocket::writeOut()
{
    qsizetype sent = 0;
    // A plain socket with nothing queued takes the frames straight from here: one system
    // call, none of the buffering, notifier and signal passes of the socket's own write.
    // What the kernel does not take, and any error, goes the socket's way, which queues
    // the rest and reports a failure as it always does.
    if (!m_encrypted && !queuedInSocket()) {
        // Reached only with the socket's buffer empty, or these bytes would overtake the queued
        // ones and break the frame stream; TLS data has to pass through the QSslSocket. The flags
        // keep a full kernel buffer from blocking the thread and a dead connection from raising
        // SIGPIPE. Bytes taken here do not show in bytesToWrite() and raise no bytesWritten.
        const ssize_t n
            = ::send(m_descriptor, m_outbox.constData(), size_t(m_outbox.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == ssize_t(m_outbox.size()))
            return true;
        if (n > 0)
            sent = qsizetype(n);
    }
    // If the kernel took 600 of 1000 bytes, the socket gets the last 400. After an error sent is
    // still 0, so the socket gets the whole buffer.
    const qint64 rest = m_outbox.size() - sent;
    m_queued = true;
    if (m_socket->write(m_outbox.constData() + sent, rest) != rest)
        return false;
    // Out now, not on a later turn of the loop.
    m_socket->flush();
    return true;
}

void LiveWebSocket::appendFrame(int opcode, const char* payload, qint64 size)
{
    // Room for the longest header: 2 bytes, 8 of length and 4 of key. 0x80 marks a complete
    // message in the first byte and a masked payload in the second.
    uchar header[14];
    qsizetype used = 2;
    header[0] = uchar(0x80 | opcode);
    if (size < 126) {
        header[1] = uchar(0x80 | size);
    } else if (size <= 0xFFFF) {
        // 126 announces a 16-bit length: 320 bytes give 01 40, so with the key the header takes 8
        // bytes and the frame 328. Lengths up to 125 fit the second byte itself.
        header[1] = 0x80 | 126;
        qToBigEndian<quint16>(quint16(size), header + 2);
        used = 4;
    } else {
        header[1] = 0x80 | 127;
        qToBigEndian<quint64>(quint64(size), header + 2);
        used = 10;
    }
    const quint32 key = maskKeys.next();
    std::memcpy(header + used, &key, 4);
    used += 4;

    const qsizetype at = m_outbox.size();
    m_outbox.resize(at + used + qsizetype(size));
    char* out = m_outbox.data() + at;
    std::memcpy(out, header, size_t(used));
    out += used;
    // The key's four bytes repeat through the payload; eight at a time where they can.
    quint64 wide;
    std::memcpy(&wide, &key, 4);
    std::memcpy(reinterpret_cast<char*>(&wide) + 4, &key, 4);
    qint64 i = 0;
    // Steps of 8 keep the four-byte key in phase. For 13 bytes one chunk covers 0 to 7, then the
    // byte loop does 8 to 12 with key bytes 0, 1, 2, 3, 0. memcpy is used because neither address
    // need be aligned.
    for (; i + 8 <= size; i += 8) {
        quint64 chunk;
        std::memcpy(&chunk, payload + i, 8);
        chunk ^= wide;
        std::memcpy(out + i, &chunk, 8);
    }
    const auto* keyBytes = reinterpret_cast<const uchar*>(&key);
    for (; i < size; ++i)
        out[i] = char(uchar(payload[i]) ^ keyBytes[i % 4]);
}

qint64 LiveWebSocket::bytesToWrite() const
{
    return m_socket && m_queued ? m_socket->bytesToWrite() : 0;
}

bool LiveWebSocket::queuedInSocket()
{
    // The flag is cleared only here, once the socket has drained; from then on writeOut() may send
    // directly again.
    if (m_queued && m_socket->bytesToWrite() == 0)
        m_queued = false;
    return m_queued;
}

// --- Closing ---

void LiveWebSocket::close(int code)
{
    // While closing, a further call is ignored, so no second close frame leaves. Before the
    // upgrade no frame can be sent, hence the abort.
    if (m_stage != Stage::open) {
        if (m_stage != Stage::closing)
            abort();
        return;
    }
    m_closeSent = true;
    m_outbox.resize(0);
    char payload[2];
    qToBigEndian<quint16>(quint16(code), payload);
    appendFrame(LiveFrameReader::opClose, payload, 2);
    writeOut();
    m_stage = Stage::closing;
}

void LiveWebSocket::abort()
{
    if (m_stage == Stage::closed)
        return;
    if (m_socket)
        m_socket->abort(); // reports the end through onSocketDisconnected when it was connected
    // When the socket's abort already reported the end, this finds the stage closed and returns;
    // otherwise it is what emits disconnected.
    finish();
}

void LiveWebSocket::onSocketError(QAbstractSocket::SocketError error)
{
    // The end of a connection that is closing is no failure.
    if (m_stage == Stage::closing || m_stage == Stage::closed)
        return;
    emit errorOccurred(error);
}

void LiveWebSocket::onSocketDisconnected()
{
    finish();
}

void LiveWebSocket::finish()
{
    if (m_stage == Stage::closed)
        return;
    // Read before the stage changes: 1006 is recorded only for an upgraded connection that ended
    // without another code, as when the peer never answers close().
    const bool wasUpgraded = m_stage == Stage::open || m_stage == Stage::closing;
    m_stage = Stage::closed;
    if (wasUpgraded && !m_closeCode)
        m_closeCode = closeAbnormal;
    m_request.clear();
    emit disconnected();
}

} // namespace quorvik
