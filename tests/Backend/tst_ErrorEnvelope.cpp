/*
 * Checks how a failed reply's body becomes the text shown for it. message() takes the string under
 * "error" from a JSON object and otherwise returns the caller's fallback, bodyText() decodes the
 * raw body, and bounded() limits the length. The checks are pure functions over literals, so no
 * server or event loop is needed.
 */
#include "Backend/ErrorEnvelope.h"

#include "support/TestEntry.h"

#include <QTest>

namespace ErrorEnvelopeTests {

using namespace quorvik;

class tst_ErrorEnvelope : public QObject {
    Q_OBJECT
private slots:
    void message_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error string") << QByteArray(R"({"error":"Deepgram timed out","code":"x"})")
                                      << "Deepgram timed out";
        // An empty string is still a string, so it wins over the fallback. Only a missing or
        // non-string "error" falls back.
        QTest::newRow("empty error string is the message") << QByteArray(R"({"error":""})") << "";
        QTest::newRow("error kept as sent") << QByteArray(R"({"error":"  two\nlines "})") << "  two\nlines ";
        QTest::newRow("gateway HTML page")
            << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>") << "fallback";
        QTest::newRow("plain text") << QByteArray("upstream connect error") << "fallback";
        QTest::newRow("empty body") << QByteArray() << "fallback";
        QTest::newRow("object without error") << QByteArray("{}") << "fallback";
        QTest::newRow("error null") << QByteArray(R"({"error":null})") << "fallback";
        QTest::newRow("error not a string") << QByteArray(R"({"error":{"message":"x"}})") << "fallback";
        QTest::newRow("array") << QByteArray(R"(["error"])") << "fallback";
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x00", 3) << "fallback";
    }
    void message()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(ErrorEnvelope::message(body, QStringLiteral("fallback")), expected);
    }

    void bodyText()
    {
        QCOMPARE(ErrorEnvelope::bodyText("<html>\xc3\xa9</html>"), QString::fromUtf8("<html>\u00e9</html>"));
        QCOMPARE(ErrorEnvelope::bodyText(QByteArray()), QString());
        // One bad byte discards the whole text, including the valid "ok"; nothing is replaced or
        // kept in part.
        QCOMPARE(ErrorEnvelope::bodyText(QByteArray("ok\xff", 3)), QString());
        // Cut inside a character (the fuzzer's input): the last byte was dropped and the
        // rest passed for valid text.
        QCOMPARE(ErrorEnvelope::bodyText("{\"error\":\"Deepgram timed out\",codee\":\"x\"}\xcf"), QString());
        QCOMPARE(ErrorEnvelope::bodyText("caf\xc3"), QString());
    }

    void longMessagesAreCut()
    {
        const qsizetype max = ErrorEnvelope::maxMessageLength;
        const QString exact(max, u'a');
        // Exactly the maximum passes untouched; cutting starts at one more.
        QCOMPARE(ErrorEnvelope::bounded(exact), exact);

        const QString cut = ErrorEnvelope::message("{\"error\":\"" + QByteArray(5000, 'b') + "\"}", "fallback");
        // The ellipsis counts towards the limit: max - 1 letters plus U+2026.
        QCOMPARE(cut.size(), max);
        QVERIFY(cut.endsWith(QChar(0x2026)));
        QCOMPARE(cut.left(max - 1), QString(max - 1, u'b'));

        // A pair of surrogates straddling the cut is dropped whole, never halved.
        const QString emoji = QString(max - 2, u'c') + QStringLiteral("\U0001F600\U0001F600");
        // The input is max + 2 code units. Keeping max - 1 would split the first emoji, so its
        // high half goes too and the result is max - 1 long, ellipsis included.
        const QString bounded = ErrorEnvelope::bounded(emoji);
        QVERIFY(bounded.size() <= max);
        QVERIFY(!bounded.at(bounded.size() - 2).isHighSurrogate());
        QCOMPARE(bounded, QString(max - 2, u'c') + QChar(0x2026));

        // The fallback is bounded too.
        QCOMPARE(ErrorEnvelope::message("", QString(max + 1, u'd')).size(), max);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ErrorEnvelope)

} // namespace ErrorEnvelopeTests

#include "tst_ErrorEnvelope.moc"
