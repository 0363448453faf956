/*
 * Runs LivePartialFrame::text over JSON frames and checks whether it takes each one and which text
 * it gives. A taken frame is also decoded by LiveServerMessage::decodeFrame, and the result must
 * equal a message with nothing but its type and text set. A refusal is an empty optional and ends
 * the check there, so those rows say nothing about what the full decoding makes of the frame.
 */
#include "Live/LivePartialFrame.h"
#include "Live/LiveServerMessage.h"

#include "support/TestEntry.h"

#include <QTest>

namespace LivePartialFrameTests {

using namespace quorvik;

// The quick read of a partial takes its usual shape and leaves everything else to the
// full decoding; what it takes, the full decoding reads the same.
class tst_LivePartialFrame : public QObject {
    Q_OBJECT

private slots:
    void readsOnlyTheUsualShape_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("taken");
        // Compared only for rows that are taken; in the others it is a filler.
        QTest::addColumn<QString>("text");
        QTest::newRow("the usual shape") << "{\"type\":\"partial\",\"text\":\"hello there\"}" << true << "hello there";
        QTest::newRow("members the other way round, JSON's whitespace")
            << " {\t\"text\" :\r\n\"a b\" , \"type\":\"partial\"}\n"
            << true << "a b";
        // The doubled backslashes leave real JSON escapes in the frame, which must come out as the
        // characters they stand for.
        QTest::newRow("escapes") << "{\"type\":\"partial\",\"text\":\"caf\\u00E9 \\\"q\\\" \\\\ \\/ \\n\\t\"}" << true
                                 << QString::fromUtf8("café \"q\" \\ / \n\t");
        // Taken with an empty string, which is not the same as a refusal.
        QTest::newRow("an empty text") << "{\"type\":\"partial\",\"text\":\"\"}" << true << "";
        QTest::newRow("escaped member names") << "{\"t\\u0079pe\":\"partial\",\"text\":\"x\"}" << true << "x";
        QTest::newRow("another member") << "{\"type\":\"partial\",\"text\":\"a\",\"complete\":true}" << false << "";
        QTest::newRow("a wrongly typed member") << "{\"type\":\"partial\",\"text\":1}" << false << "";
        QTest::newRow("a null text") << "{\"type\":\"partial\",\"text\":null}" << false << "";
        // Refused even though both values are equal and valid.
        QTest::newRow("a duplicate member")
            << "{\"type\":\"partial\",\"type\":\"partial\",\"text\":\"x\"}" << false << "";
        QTest::newRow("another type") << "{\"type\":\"final\",\"text\":\"x\"}" << false << "";
        QTest::newRow("no text") << "{\"type\":\"partial\"}" << false << "";
        // The two escapes together make U+1F600. The next row has the same character unescaped,
        // and neither is taken.
        QTest::newRow("an escaped surrogate pair")
            << "{\"type\":\"partial\",\"text\":\"\\ud83d\\ude00\"}" << false << "";
        QTest::newRow("a character beyond the first plane")
            << QString::fromUtf8("{\"type\":\"partial\",\"text\":\"\xF0\x9F\x98\x80\"}") << false << "";
        QTest::newRow("a raw line break in the text") << "{\"type\":\"partial\",\"text\":\"a\nb\"}" << false << "";
        QTest::newRow("an unknown escape") << "{\"type\":\"partial\",\"text\":\"\\x\"}" << false << "";
        // Only three hex digits come before the closing quote, where four are needed.
        QTest::newRow("a short \\u escape") << "{\"type\":\"partial\",\"text\":\"\\u00e\"}" << false << "";
        // After the closing brace only whitespace may follow, like the line break that ends the
        // second row.
        QTest::newRow("trailing bytes") << "{\"type\":\"partial\",\"text\":\"x\"} {}" << false << "";
        QTest::newRow("unterminated") << "{\"type\":\"partial\",\"text\":\"x" << false << "";
        QTest::newRow("not an object") << "[\"partial\",\"x\"]" << false << "";
    }
    void readsOnlyTheUsualShape()
    {
        QFETCH(QString, frame);
        QFETCH(bool, taken);
        QFETCH(QString, text);
        const std::optional<QString> read = LivePartialFrame::text(frame);
        // Checked first, because reading the value below needs a filled optional.
        QCOMPARE(read.has_value(), taken);
        if (!taken)
            return;
        QCOMPARE(*read, text);
        const std::optional<LiveServerMessage> full = LiveServerMessage::decodeFrame(frame);
        QVERIFY(full);
        LiveServerMessage expected;
        expected.type = QStringLiteral("partial");
        expected.text = text;
        // Compares whole messages, so any further member set by the full decoding would fail the
        // row too.
        QCOMPARE(*full == expected, true);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_LivePartialFrame)

} // namespace LivePartialFrameTests

#include "tst_LivePartialFrame.moc"
