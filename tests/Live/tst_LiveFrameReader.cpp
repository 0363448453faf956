/*
 * Builds WebSocket frames by hand, feeds them to a LiveFrameReader and compares the events it
 * gives, written as short strings, with an expected list. The bytes go in through append and the
 * events come out of next, which is called until it has nothing more before further bytes are
 * appended. The first test reads the same stream whole and then in small pieces, so a result that
 * depends on where a read ends shows up as a difference. The second drives one reader by hand,
 * because setDelivering has to change between two appends.
 */
#include "Live/LiveFrameReader.h"

#include "support/TestEntry.h"

#include <QTest>
#include <QtEndian>

namespace LiveFrameReaderTests {

using namespace quorvik;
using Event = LiveFrameReader::Event;

namespace {

// Makes an unmasked frame with the 7-bit length below 126 bytes and the 16-bit one from there on.
// "hi" as text gives 81 02 68 69; 200 binary bytes start with 82 7E 00 C8. There is no 64-bit
// form, so a payload must stay within 65535 bytes.
QByteArray frame(int opcode, const QByteArray& payload, bool final = true)
{
    QByteArray out;
    // The top bit marks the last frame of a message: text is 0x81 when final and 0x01 when a
    // continuation is to follow.
    out.append(char((final ? 0x80 : 0) | opcode));
    if (payload.size() < 126) {
        out.append(char(payload.size()));
    } else {
        out.append(char(126));
        char length[2];
        qToBigEndian<quint16>(quint16(payload.size()), length);
        out.append(length, 2);
    }
    return out + payload;
}

// Only the size of a binary message and the code of a close or fault enter the string, so their
// other contents are not compared.
QString describe(const Event& event)
{
    switch (event.kind) {
    case Event::Kind::text:
        return QStringLiteral("text:") + event.text;
    case Event::Kind::binary:
        return QStringLiteral("binary:%1").arg(event.bytes.size());
    case Event::Kind::ping:
        return QStringLiteral("ping:") + QString::fromLatin1(event.bytes);
    case Event::Kind::pong:
        return QStringLiteral("pong:") + QString::fromLatin1(event.bytes);
    case Event::Kind::close:
        return QStringLiteral("close:%1").arg(event.code);
    case Event::Kind::fault:
        return QStringLiteral("fault:%1").arg(event.code);
    }
    return {};
}

// Everything the reader gives for the stream fed `piece` bytes at a time.
QStringList read(const QByteArray& stream, qsizetype piece)
{
    LiveFrameReader reader;
    QStringList events;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        // The last piece is cut to what is left, since sliced must stay within the stream: 9 bytes
        // in pieces of 7 go in as 7 and 2.
        reader.append(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
        // One append can complete several frames or none, so the reader is emptied before the next
        // piece.
        while (std::optional<Event> event = reader.next())
            events << describe(*event);
    }
    return events;
}

} // namespace

// The socket's frames come in reads of any size: a header or a character split between
// two reads is read as if it had come whole.
class tst_LiveFrameReader : public QObject {
    Q_OBJECT

private slots:
    void readsTheSameInPiecesOfAnySize_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("events");
        const QByteArray longText(300, 'x'); // a 16-bit length
        // The close payload is the big-endian code: 0x03E8 is 1000.
        QTest::newRow("messages, then a close")
            << frame(0x1, "hi") + frame(0x2, QByteArray(200, 'b')) + frame(0x1, longText) + frame(0x8, "\x03\xE8")
            << QStringList { "text:hi", "binary:200", "text:" + QString::fromLatin1(longText), "close:1000" };
        // é is C3 A9, and the first fragment ends after C3, so the UTF-8 check has to carry over
        // to the continuation. The ping arrives between the two and is given before the text,
        // which is complete only at A9.
        QTest::newRow("fragments around a ping, a character split between them")
            << frame(0x1, "caf\xC3", false) + frame(0x9, "p") + frame(0x0, "\xA9") + frame(0xA, "q")
            << QStringList { "ping:p", QString::fromUtf8("text:café"), "pong:q" };
        // C3 needs a following byte from 80 to BF, and 28 is not one, hence 1007.
        QTest::newRow("nothing after a fault") << frame(0x1, "ok") + frame(0x1, "\xC3\x28") + frame(0x1, "unread")
                                               << QStringList { "text:ok", "fault:1007" };
        // 7E announces a 16-bit length, but 5 fits the 7-bit form. The size 9 is passed because
        // the zero byte would otherwise end the literal.
        QTest::newRow("a length not in its shortest form")
            << QByteArray("\x82\x7E\x00\x05hello", 9) << QStringList { "fault:1002" };
    }
    void readsTheSameInPiecesOfAnySize()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, events);
        QCOMPARE(read(stream, stream.size()), events);
        for (qsizetype piece : { 1, 2, 3, 7 })
            QCOMPARE(read(stream, piece), events);
    }

    // Once this side has sent its close, data is read through to the peer's close and
    // not checked: a text that is not UTF-8 no longer fails the connection.
    void dataIsReadThroughOnceNotDelivering()
    {
        LiveFrameReader reader;
        reader.append(frame(0x1, "before"));
        std::optional<Event> first = reader.next();
        QVERIFY(first);
        QCOMPARE(describe(*first), QStringLiteral("text:before"));
        reader.setDelivering(false);
        // One call to next has to pass the bad text and both binary fragments to reach the close.
        // An empty close payload carries no code and is reported as 1005.
        reader.append(frame(0x1, "\xC3\x28") + frame(0x2, "b", false) + frame(0x0, "c") + frame(0x8, {}));
        std::optional<Event> next = reader.next();
        QVERIFY(next);
        QCOMPARE(describe(*next), QStringLiteral("close:1005"));
        QVERIFY(reader.isFinished());
        QVERIFY(!reader.next());
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_LiveFrameReader)

} // namespace LiveFrameReaderTests

#include "tst_LiveFrameReader.moc"
