// The clean-up call trace: what it reads from any body, and its one line.
#include "Transcription/CleanupCallTrace.h"
#include "Transcription/CleanupRequest.h"

#include "support/TestEntry.h"

#include <QTest>

namespace CleanupCallTraceTests {

using namespace quorvik;
using namespace std::chrono_literals;

class tst_CleanupCallTrace : public QObject {
    Q_OBJECT
private slots:
    void serverTrace_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<CleanupServerTrace>("expected");
        // Eight keys fill six fields. traceId wins over trace_id and cleanup_failure over
        // integrity_failure, so "t-2" and "x" do not appear in the result. A dot, a colon and a
        // hyphen are legal in a failure code.
        QTest::newRow("every key") << QByteArray(
            R"({"timeToTextMs":640,"traceId":"T-1","trace_id":"t-2",)"
            R"("fallback_reason":"cleanup_unavailable","cleanup_failure":"a.b:c-d",)"
            R"("integrity_failure":"x","integrity_verified":true,"no_content":false})")
                                   << CleanupServerTrace { 640, "T-1", "cleanup_unavailable", "a.b:c-d", true, false };
        // The underscore makes "a_b" unfit as a trace id. A refused value counts like a missing
        // one, so the snake-case key is tried next.
        QTest::newRow("snake trace id after a refused one")
            << QByteArray(R"({"traceId":"a_b","trace_id":"t-2"})")
            << CleanupServerTrace { std::nullopt, "t-2", std::nullopt, std::nullopt, std::nullopt, std::nullopt };
        // One code has a space, the other is 65 characters long. They turn into "other" instead of
        // being dropped: the trace still shows that the server gave a reason, without carrying its
        // free text.
        QTest::newRow("codes that are no tokens become other")
            << QByteArray("{\"fallback_reason\":\"no way\",\"integrity_failure\":\"" + QByteArray(65, 'x') + "\"}")
            << CleanupServerTrace { std::nullopt, std::nullopt, "other", "other", std::nullopt, std::nullopt };
        // A JSON null counts as absent, which lets integrity_failure fill the same field.
        QTest::newRow("integrity failure when no clean-up failure")
            << QByteArray(R"({"cleanup_failure":null,"integrity_failure":"dropped_words"})")
            << CleanupServerTrace { std::nullopt, std::nullopt, std::nullopt, "dropped_words", std::nullopt,
                   std::nullopt };
        // Nothing is converted: "640" is not read as a number, nor "false" or 1 as a boolean. A
        // code that is not a string is absent, not "other".
        QTest::newRow("wrong types are absent")
            << QByteArray(R"({"timeToTextMs":"640","no_content":"false","integrity_verified":1,"fallback_reason":5})")
            << CleanupServerTrace {};
        // 1.5 is neither rounded nor cut to a whole number; the field stays empty.
        QTest::newRow("fraction is absent") << QByteArray(R"({"timeToTextMs":1.5})") << CleanupServerTrace {};
        // A body that is not a JSON object gives an empty trace and no error, so a gateway's error
        // page can be parsed like an answer.
        QTest::newRow("HTML page") << QByteArray("<html>502</html>") << CleanupServerTrace {};
        QTest::newRow("array") << QByteArray("[1]") << CleanupServerTrace {};
        QTest::newRow("empty") << QByteArray() << CleanupServerTrace {};
    }
    void serverTrace()
    {
        QFETCH(QByteArray, body);
        QFETCH(CleanupServerTrace, expected);
        QCOMPARE(CleanupServerTrace::parse(body), expected);
    }

    void draftFromTheRequest()
    {
        const CleanupRequest request(
            { .text = " two \n\t words  ", .clientRecordingId = QUuid("{ABCDEF12-1b3c-4d5e-9f60-a1b2c3d4e5f6}") });
        const CleanupCallTrace::Draft draft(request);
        // The id is cut to its first eight hex digits and written in lower case, without the
        // brace.
        QCOMPARE(draft.rid, QStringLiteral("abcdef12"));
        // Runs of white space separate words, and those at either end add none: "two" and "words"
        // make 2.
        QCOMPARE(draft.words, 2);
        QCOMPARE(CleanupCallTrace::Draft(CleanupRequest("")).words, 0);
        QCOMPARE(CleanupCallTrace::Draft(CleanupRequest("")).rid, QStringLiteral("none"));
        // A no-break space and a paragraph separator split words too, giving a, b and c.
        QCOMPARE(CleanupCallTrace::wordCount(QStringLiteral("a\u00a0b\u2029c")), 3);
    }

    void shortIDsAndMilliseconds()
    {
        // Eight characters are kept with their case; a shorter id stays whole.
        QCOMPARE(CleanupCallTrace::shortID(std::optional<QString>("AbCdEfGhIjKlMnOpQrSt")), QStringLiteral("AbCdEfGh"));
        QCOMPARE(CleanupCallTrace::shortID(std::optional<QString>("abc")), QStringLiteral("abc"));
        QCOMPARE(CleanupCallTrace::shortID(std::optional<QString>()), QStringLiteral("none"));
        // 1900 µs is cut to 1 ms, not rounded to 2, and a negative duration becomes 0.
        QCOMPARE(CleanupCallTrace::milliseconds(1900us), 1);
        QCOMPARE(CleanupCallTrace::milliseconds(-5ms), 0);
    }

    void outcomes()
    {
        using O = CleanupCallOutcome;
        // A rejection without a reason still gets a suffix, whereas an HTTP outcome without a code
        // has none.
        QCOMPARE(O::rejected(std::nullopt).logValue(), QStringLiteral("rejected:unknown"));
        QCOMPARE(O::rejected(CleanupRejectionReason::rawMismatch).logValue(), QStringLiteral("rejected:raw_mismatch"));
        QCOMPARE(O::http(503, std::nullopt).logValue(), QStringLiteral("http_503"));
        QCOMPARE(O::http(502, "cleanup_unavailable").logValue(), QStringLiteral("http_502:cleanup_unavailable"));
        QCOMPARE(O::transport(NetworkError::make(NetworkError::TimedOut)), O::of(O::Kind::timeout));
        QCOMPARE(O::transport(NetworkError::make(NetworkError::Cancelled)), O::of(O::Kind::cancelled));
        // A failed connection has no kind of its own, unlike a timeout or a cancellation.
        QCOMPARE(O::transport(NetworkError::make(NetworkError::CannotConnectToHost)), O::of(O::Kind::network));
        QCOMPARE(O::of(O::Kind::noHTTPResponse).logValue(), QStringLiteral("no_http_response"));
        QCOMPARE(O::of(O::Kind::encodeFailed).logValue(), QStringLiteral("encode_failed"));
    }

    void logLine()
    {
        CleanupCallTrace::Draft draft(CleanupRequest("hello world"));
        // Missing values keep their key and print "-", or "none" for the two ids, so the line has
        // the same keys in the same order each time. token_ms starts at 0 and not as missing.
        QCOMPARE(draft.finished(CleanupCallOutcome::of(CleanupCallOutcome::Kind::network)).logLine(),
            QStringLiteral("cleanup_call rid=none trace=none outcome=network status=- words=2 token_ms=0 rtt_ms=- "
                           "server_ms=- overhead_ms=- failure=- integrity=- no_content=- changed=-"));
        draft.tokenMs = 4;
        draft.rttMs = 100;
        draft.status = 200;
        draft.server = CleanupServerTrace { 150, "0123456789abcdefghij", std::nullopt, "x", false, true };
        // Overhead is round trip minus server time: 100 - 150 = -50. It is not raised to 0 as
        // milliseconds() does. The second argument of finished() supplies "changed".
        QCOMPARE(draft.finished(CleanupCallOutcome::of(CleanupCallOutcome::Kind::accepted), false).logLine(),
            QStringLiteral("cleanup_call rid=none trace=01234567 outcome=accepted status=200 words=2 token_ms=4 "
                           "rtt_ms=100 server_ms=150 overhead_ms=-50 failure=x integrity=false no_content=true "
                           "changed=false"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_CleanupCallTrace)

} // namespace CleanupCallTraceTests

#include "tst_CleanupCallTrace.moc"
