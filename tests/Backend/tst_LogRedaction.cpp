/*
 * Checks how errors and server replies are cut down to short codes for use in logs.
 * LogRedaction::code() is the strict filter: a word either fits a narrow alphabet and length or is
 * refused, and the other functions put a fixed word or nothing in its place. The table tests take
 * their rows from the matching _data() slot, and Qt Test runs the test once for each row. The
 * later tests turn the error types into codes, pass those codes back through the filter, and
 * compare the wording of description(), which is separate from the code.
 */
#include "Account/AuthError.h"
#include "Assistant/RewriteError.h"
#include "Backend/LogRedaction.h"
#include "Transcription/TranscriptionError.h"

#include "support/TestEntry.h"

#include <QTest>

namespace LogRedactionTests {

using namespace quorvik;
using OptString = std::optional<QString>;

// A class with Q_OBJECT in a .cpp file gets its moc output in a .moc file, which has to be
// included at the end of the source or the class does not link.
class tst_LogRedaction : public QObject {
    Q_OBJECT
private slots:
    void code_data()
    {
        // The optional tells absent input from an empty string; both give no code.
        QTest::addColumn<OptString>("input");
        QTest::addColumn<OptString>("expected");
        QTest::newRow("nothing") << OptString() << OptString();
        QTest::newRow("empty") << OptString(QString()) << OptString();
        // 64 characters is the longest accepted length, so this row and the next stand on either
        // side of the limit.
        QTest::newRow("64 allowed") << OptString(QString(64, u'a')) << OptString(QString(64, u'a'));
        QTest::newRow("65 characters") << OptString(QString(65, u'a')) << OptString();
        QTest::newRow("space") << OptString("bad code") << OptString();
        QTest::newRow("hyphen") << OptString("bad-code") << OptString();
        QTest::newRow("upper case lowered") << OptString("INVALID_Token2") << OptString("invalid_token2");
        QTest::newRow("non-ASCII letter") << OptString(QString::fromUtf8("caf\u00e9")) << OptString();
        // Lower-casing this capital as a string gives an i plus a combining dot. The row makes
        // sure that it does not slip through as a plain i.
        QTest::newRow("dotless capital lowers outside ASCII") << OptString(QString::fromUtf8("\u0130")) << OptString();
    }
    void code()
    {
        QFETCH(OptString, input);
        QFETCH(OptString, expected);
        QCOMPARE(LogRedaction::code(input), expected);
    }

    void codeField()
    {
        // An absent code reads "none", while one that is present but refused reads "other", which
        // keeps the two cases apart in a log. An empty string counts as present.
        QCOMPARE(LogRedaction::codeField(std::nullopt), QStringLiteral("none"));
        QCOMPARE(LogRedaction::codeField(QString()), QStringLiteral("other"));
        QCOMPARE(LogRedaction::codeField(QStringLiteral("Token is expired")), QStringLiteral("other"));
        QCOMPARE(LogRedaction::codeField(QStringLiteral("deepgram")), QStringLiteral("deepgram"));
    }

    void serverWord()
    {
        // serverWord() takes a wider alphabet than code(): hyphen, dot, colon and underscore pass,
        // and the case is kept.
        QCOMPARE(LogRedaction::serverWord(QStringLiteral("deepgram-nova-3")), QStringLiteral("deepgram-nova-3"));
        QCOMPARE(LogRedaction::serverWord(QStringLiteral("Groq:llama3.1_8b")), QStringLiteral("Groq:llama3.1_8b"));
        QCOMPARE(LogRedaction::serverWord(QString(64, u'x')), QString(64, u'x'));
        QCOMPARE(LogRedaction::serverWord(QString(65, u'x')), QStringLiteral("other"));
        QCOMPARE(LogRedaction::serverWord(QString()), QStringLiteral("other"));
        QCOMPARE(LogRedaction::serverWord(QStringLiteral("user said hello")), QStringLiteral("other"));
        // A line break has to be refused, otherwise a server value could start a new line in the
        // log.
        QCOMPARE(LogRedaction::serverWord(QStringLiteral("a\nb")), QStringLiteral("other"));
    }

    void bodySummary_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The byte count is the length of the raw body and does not depend on parsing: the HTML
        // row reports its 17 bytes although it holds no JSON.
        QTest::newRow("empty") << QByteArray() << "bytes=0 code=none";
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << "bytes=17 code=none";
        QTest::newRow("JSON array") << QByteArray("[\"x\"]") << "bytes=5 code=none";
        // A code that is not a string is passed over and error is tried next, so 401 gives way to
        // unauthorized.
        QTest::newRow("numeric code, word error")
            << QByteArray(R"({"code":401,"error":"unauthorized"})") << "bytes=35 code=unauthorized";
        QTest::newRow("code wins over error")
            << QByteArray(R"({"code":"invalid_token","error":"other"})") << "bytes=40 code=invalid_token";
        // The filter applies to both fields in turn: the space rules out "a b", and Quota is then
        // accepted and lowered to quota.
        QTest::newRow("code with a space falls back")
            << QByteArray(R"({"code":"a b","error":"Quota"})") << "bytes=30 code=quota";
        QTest::newRow("message never logged")
            << QByteArray(R"({"error":"User bob@example.com not found"})") << "bytes=42 code=none";
    }
    void bodySummary()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(LogRedaction::bodySummary(body), expected);
    }

    void errorCodes()
    {
        QCOMPARE(
            LogRedaction::errorCode(NetworkError::make(NetworkError::TimedOut)), QStringLiteral("url_error_-1001"));
        // A cancelled URL load is a URL-loading error like any other; only cancelled work is "cancelled".
        QCOMPARE(
            LogRedaction::errorCode(NetworkError::make(NetworkError::Cancelled)), QStringLiteral("url_error_-999"));
        QCOMPARE(LogRedaction::errorCode(CancellationError {}), QStringLiteral("cancelled"));
        QCOMPARE(LogRedaction::errorCode(TranscriptionError::usageLimitReached()), QStringLiteral("usage_limit"));
        // The status goes into the code; the body passed beside it does not.
        QCOMPARE(LogRedaction::errorCode(TranscriptionError::unexpectedStatus(503, "secret body")),
            QStringLiteral("http_503"));
        QCOMPARE(LogRedaction::errorCode(RewriteError::cancelled()), QStringLiteral("cancelled"));
        QCOMPARE(LogRedaction::errorCode(AuthError::of(AuthError::Kind::signUpsDisabled)),
            QStringLiteral("signups_disabled"));
        QCOMPARE(LogRedaction::errorCode(AuthError::decoding("x")), QStringLiteral("decoding_failed"));
        QCOMPARE(LogRedaction::errorCode(AuthError::uploadFailed(413, "too big")), QStringLiteral("upload_http_413"));
        QCOMPARE(LogRedaction::errorCode(DecodingError::dataCorrupted()), QStringLiteral("decoding_failed"));
    }

    // Every log code any error can produce must itself be a valid log code.
    void everyLogCodeIsValid()
    {
        // The kinds are visited by number up to a named enumerator, so a kind with a higher value
        // is not covered until the bound is moved. code() returns an optional, which QVERIFY reads
        // as true when the word was accepted.
        for (int k = 0; k <= int(BackendFailure::Kind::usageLimitReached); ++k)
            QVERIFY(LogRedaction::code(BackendFailure { BackendFailure::Kind(k), "m", 500 }.logCode()));
        for (int k = 1; k <= int(TranscriptionError::Kind::cancelled); ++k)
            QVERIFY(LogRedaction::code(TranscriptionError { TranscriptionError::Kind(k), "m" }.logCode()));
        for (int k = 1; k <= int(RewriteError::Kind::empty); ++k)
            QVERIFY(LogRedaction::code(RewriteError { RewriteError::Kind(k), "m" }.logCode()));
        for (int k = 0; k <= int(AuthError::Kind::oauthConfiguration); ++k)
            QVERIFY(LogRedaction::code(AuthError { AuthError::Kind(k), "m", 500 }.logCode()));
    }

    void decodingFailure_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("expected");
        // The first column is an index into the errors array of decodingFailure(), so rows and
        // array must keep the same order. The missing key is added to the end of its parents'
        // path: segments, 0 and text become segments.[0].text.
        QTest::newRow("missing key in array element") << 0 << "key_not_found path=segments.[0].text";
        QTest::newRow("top level corrupted") << 1 << "data_corrupted path=root";
        QTest::newRow("type mismatch") << 2 << "type_mismatch(String) path=text";
        // A key outside the accepted alphabet becomes a question mark, here "a-b" and the accented
        // letter, while the index 2 is kept.
        QTest::newRow("value not found, odd keys") << 3 << "value_not_found(Double) path=?.?.[2]";
    }
    void decodingFailure()
    {
        QFETCH(int, which);
        QFETCH(QString, expected);
        const DecodingError errors[] = {
            DecodingError::keyNotFound("text", { QStringLiteral("segments"), 0 }),
            DecodingError::dataCorrupted(),
            DecodingError::typeMismatch("String", { QStringLiteral("text") }),
            DecodingError::valueNotFound("Double", { QStringLiteral("a-b"), QString::fromUtf8("\u00e9"), 2 }),
        };
        QCOMPARE(LogRedaction::decodingFailure(errors[which]), expected);
    }

    void nonDecodingErrorFallsBackToItsCode()
    {
        QCOMPARE(LogRedaction::decodingFailure(NetworkError::make(NetworkError::NetworkConnectionLost)),
            QStringLiteral("url_error_-1005"));
    }

    void sharedWording()
    {
        QCOMPARE(TranscriptionError::unauthorized().description(),
            QString::fromUtf8("Session expired \u2014 please sign in again"));
        // The text for an unexpected status leaves the body out, unlike AuthError::server() below,
        // which puts its message in.
        QCOMPARE(
            RewriteError::unexpectedStatus(418, "body").description(), QStringLiteral("Unexpected response (418)"));
        // An empty reason gives the stock sentence. Two spaces are not empty and come through
        // untrimmed.
        QCOMPARE(AuthError::weakPassword(QString()).description(), QStringLiteral("That password is too weak."));
        QCOMPARE(AuthError::weakPassword(QStringLiteral("  ")).description(), QStringLiteral("  "));
        QCOMPARE(AuthError::server(500, "boom").description(), QStringLiteral("Server error 500: boom"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LogRedaction)

} // namespace LogRedactionTests

#include "tst_LogRedaction.moc"
