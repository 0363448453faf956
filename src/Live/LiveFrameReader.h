#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <optional>

namespace quorvik {

// What a WebSocket client (RFC 6455) receives, read out of the bytes as they arrive, in
// pieces of any size: the peer's messages, pings, pongs and close, or the fault that ends
// the connection with the code to close it with. It holds no socket: the live socket feeds
// it, and so can a test or a fuzzer.
//
// Data messages may be fragmented; a message larger than `maxMessageBytes`, all its
// fragments together, is a fault (1009) as soon as the header that would pass the limit
// is read, before any room is made for it; text that is not UTF-8 is one too (1007),
// and so is anything else the protocol forbids a server to send (1002): reserved bits, a
// masked frame, a length not in its shortest form, an unknown opcode, a fragmented or long
// control frame, a fragment out of order, a close frame of one byte or with a code a peer
// may not send. After a close or a fault nothing more is read.
class LiveFrameReader {
public:
    static constexpr qint64 maxMessageBytes = 8 * 1024 * 1024;

    // The frame opcodes, as both ends of the socket write them.
    static constexpr int opContinuation = 0x0;
    static constexpr int opText = 0x1;
    static constexpr int opBinary = 0x2;
    static constexpr int opClose = 0x8;
    static constexpr int opPing = 0x9;
    static constexpr int opPong = 0xA;

    static constexpr int closeProtocolError = 1002;
    static constexpr int closeNoStatus = 1005; // a close frame without a code
    static constexpr int closeInvalidText = 1007;
    static constexpr int closeTooBig = 1009;

    // Text as a text frame must carry it: strict UTF-8, nothing when a byte is invalid, and
    // every character kept (a leading byte order mark too).
    static std::optional<QString> strictUtf8(QByteArrayView bytes);

    struct Event {
        enum class Kind { text, binary, ping, pong, close, fault };
        Kind kind = Kind::fault;
        QString text; // a text message
        QByteArray bytes; // a binary message, or a ping's or pong's payload
        int code = 0; // close: the peer's code (closeNoStatus when none); fault: the code to close with
        QString reason; // fault: what was wrong, for the log (never the peer's bytes)
    };

    // Bytes as they came; next() hands out what they complete. Ignored once finished.
    void append(QByteArrayView bytes)
    {
        receive(bytes.size(), [bytes](char* to, qsizetype) {
            std::copy(bytes.begin(), bytes.end(), to);
            return qint64(bytes.size());
        });
    }
    // Up to `size` bytes read straight into the buffer's end: `read(to, size)` answers how
    // many it wrote there (none when negative).
    template <typename Read> void receive(qsizetype size, Read read)
    {
        if (m_finished || size <= 0)
            return;
        const qsizetype had = m_inbox.size();
        m_inbox.resize(had + size);
        const qint64 got = read(m_inbox.data() + had, size);
        m_inbox.resize(had + qsizetype(std::clamp<qint64>(got, 0, size)));
    }

    // The next complete message, control frame or fault; nothing until more bytes come,
    // and nothing at all once a close or a fault was handed out.
    std::optional<Event> next();

    // While false (this side has sent its close), data messages are read through, their
    // order and size still checked, but neither checked for UTF-8 nor handed out.
    void setDelivering(bool delivering) { m_delivering = delivering; }
    bool isFinished() const { return m_finished; }

private:
    std::optional<Event> frame(int opcode, bool final, const char* payload, qsizetype size);
    std::optional<Event> control(int opcode, const char* payload, qsizetype size);
    std::optional<Event> dataMessage(int opcode, QByteArrayView bytes);
    Event finish(Event event);
    Event fault(int code, const QString& reason);
    void compact();

    QByteArray m_inbox; // received, not yet read
    qsizetype m_read = 0; // read bytes at its front
    QByteArray m_message; // the data message being assembled from fragments
    int m_messageOpcode = 0; // 0: none under way
    bool m_delivering = true;
    bool m_finished = false;
};

} // namespace quorvik
