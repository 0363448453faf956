/*
 * Turns a growing byte buffer into WebSocket events. next() parses the frame header at m_read and,
 * once the whole payload is there, passes it to frame(), which sends control frames to control()
 * and joins fragments in m_message before dataMessage(). A frame that yields no event lets the
 * loop go on to the next one. Every close and fault leaves through finish(), which empties the
 * buffers and sets m_finished, so callers append bytes and then call next() until it gives
 * nothing.
 */
#include "Live/LiveFrameReader.h"

#include <QStringDecoder>
#include <QtEndian>

namespace quorvik {

namespace {

// A close code a peer may send: the registered ones meant for the wire, and the
// application ranges.
bool isSendableCloseCode(int code)
{
    if (code >= 3000 && code <= 4999)
        return true;
    // 1004 is reserved, and 1005 and 1006 only report a state locally, so none of them may travel
    // in a frame; 1015, of the same sort, is already past the range.
    return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
}

} // namespace

std::optional<QString> LiveFrameReader::strictUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of a remainder kept for a
    // later call; ConvertInitialBom keeps a leading byte order mark in the text.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoder's result is lazy: storing it as a QString runs the decoding, which must happen
    // before hasError() is asked.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<LiveFrameReader::Event> LiveFrameReader::next()
{
    while (!m_finished) {
        const auto* p = reinterpret_cast<const uchar*>(m_inbox.constData() + m_read);
        const qsizetype available = m_inbox.size() - m_read;
        if (available < 2)
            break;
        const bool final = p[0] & 0x80;
        const int opcode = p[0] & 0x0F;
        if (p[0] & 0x70)
            return fault(closeProtocolError, QStringLiteral("a frame with reserved bits"));
        if (p[1] & 0x80)
            return fault(closeProtocolError, QStringLiteral("a masked frame from the server"));
        qsizetype header = 2;
        quint64 length = p[1] & 0x7F;
        if (length == 126) {
            if (available < 4)
                break;
            // A 200-byte payload arrives as 126, 0x00, 0xC8, which makes the header 4 bytes long;
            // a length below 126 had to fit in the second byte.
            length = qFromBigEndian<quint16>(p + 2);
            header = 4;
            if (length < 126)
                return fault(closeProtocolError, QStringLiteral("a frame length not in its shortest form"));
        } else if (length == 127) {
            if (available < 10)
                break;
            length = qFromBigEndian<quint64>(p + 2);
            header = 10;
            // The protocol keeps the top bit clear, and 65535 still fits the two-byte form, so the
            // smallest length allowed here is 65536.
            if (length >> 63 || length <= 0xFFFF)
                return fault(closeProtocolError, QStringLiteral("a frame length not in its shortest form"));
        }
        if (opcode >= opClose) {
            if (opcode > opPong)
                return fault(closeProtocolError, QStringLiteral("a frame of an unknown kind"));
            if (!final || length > 125)
                return fault(closeProtocolError, QStringLiteral("a fragmented or long control frame"));
        } else {
            if (opcode > opBinary)
                return fault(closeProtocolError, QStringLiteral("a frame of an unknown kind"));
            // A continuation needs a message under way, and a text or binary frame needs none. The
            // size test after it cannot go negative, since each fragment held has passed it: with
            // 8388000 bytes held, 608 more fit.
            if ((opcode == opContinuation) != (m_messageOpcode != 0))
                return fault(closeProtocolError, QStringLiteral("a fragment out of order"));
            // Refused from its header: no room is made for it.
            if (length > quint64(maxMessageBytes - m_message.size()))
                return fault(closeTooBig, QStringLiteral("a message over %1 bytes").arg(maxMessageBytes));
        }
        // By now length is at most 125 or the message limit, so the casts to qsizetype lose
        // nothing. An incomplete frame stays unread at m_read, and its header is parsed again on
        // the next call.
        if (quint64(available - header) < length)
            break;
        // Moved before frame() runs, because finish() resets m_read to 0; adding to it afterwards
        // would point past the emptied buffer.
        m_read += header + qsizetype(length);
        if (auto event = frame(opcode, final, reinterpret_cast<const char*>(p + header), qsizetype(length)))
            return event;
    }
    // Reached only when no event is left to hand out, so a run of buffered frames costs one shift
    // of the remainder, not one per event.
    compact();
    return std::nullopt;
}

std::optional<LiveFrameReader::Event> LiveFrameReader::frame(
    int opcode, bool final, const char* payload, qsizetype size)
{
    // Control frames may come between the fragments of a message, so they leave m_message and
    // m_messageOpcode alone.
    if (opcode >= opClose)
        return control(opcode, payload, size);
    if (opcode != opContinuation && final)
        return dataMessage(opcode, QByteArrayView(payload, size));
    if (opcode != opContinuation)
        m_messageOpcode = opcode;
    m_message.append(payload, size);
    if (!final)
        return std::nullopt;
    // Both members are reset before delivery, so the next message starts clean even if this one is
    // dropped. UTF-8 is checked on the joined bytes, which lets a character be split across two
    // fragments.
    const QByteArray message = std::exchange(m_message, {});
    return dataMessage(std::exchange(m_messageOpcode, 0), message);
}

std::optional<LiveFrameReader::Event> LiveFrameReader::dataMessage(int opcode, QByteArrayView bytes)
{
    if (!m_delivering)
        return std::nullopt;
    Event event;
    if (opcode == opText) {
        std::optional<QString> text = strictUtf8(bytes);
        if (!text)
            return fault(closeInvalidText, QStringLiteral("a text message that is not UTF-8"));
        event.kind = Event::Kind::text;
        event.text = std::move(*text);
    } else {
        event.kind = Event::Kind::binary;
        // A copy is needed: the view may point into m_inbox, whose bytes compact() later shifts or
        // discards.
        event.bytes = bytes.toByteArray();
    }
    return event;
}

std::optional<LiveFrameReader::Event> LiveFrameReader::control(int opcode, const char* payload, qsizetype size)
{
    if (opcode != opClose) {
        Event event;
        event.kind = opcode == opPing ? Event::Kind::ping : Event::Kind::pong;
        event.bytes = QByteArray(payload, size);
        return event;
    }
    Event event;
    event.kind = Event::Kind::close;
    event.code = closeNoStatus;
    if (size == 1)
        return fault(closeProtocolError, QStringLiteral("a close frame of one byte"));
    if (size >= 2) {
        // The bytes 0x03 0xE8 give 1000. The reason text after them is checked but not put into
        // the event.
        event.code = qFromBigEndian<quint16>(payload);
        if (!isSendableCloseCode(event.code))
            return fault(closeProtocolError, QStringLiteral("a close frame with code %1").arg(event.code));
        if (!strictUtf8(QByteArrayView(payload + 2, size - 2)))
            return fault(closeInvalidText, QStringLiteral("a close reason that is not UTF-8"));
    }
    return finish(std::move(event));
}

LiveFrameReader::Event LiveFrameReader::fault(int code, const QString& reason)
{
    Event event;
    event.kind = Event::Kind::fault;
    event.code = code;
    event.reason = reason;
    return finish(std::move(event));
}

LiveFrameReader::Event LiveFrameReader::finish(Event event)
{
    m_finished = true;
    m_inbox = {};
    m_read = 0;
    m_message = {};
    m_messageOpcode = 0;
    return event;
}

void LiveFrameReader::compact()
{
    // What was read leaves the buffer; a big message's room is not kept.
    if (m_read >= m_inbox.size()) {
        m_inbox.resize(0);
        // Shrinking to 0 keeps the allocation for the next bytes, unless it has grown past 64 KiB.
        if (m_inbox.capacity() > 64 * 1024)
            m_inbox.squeeze();
    } else if (m_read > 0) {
        m_inbox.remove(0, m_read);
    }
    m_read = 0;
}

} // namespace quorvik
