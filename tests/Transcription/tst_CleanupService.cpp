// The cloud clean-up client end to end against the test backend, with its one trace per call.
#include "Transcription/CleanupService.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QTest>

namespace CleanupServiceTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// Runs one clean-up client against a local HTTP backend with a scripted token source and clock,
// then compares the request sent, the result returned, the log line written and the trace handed
// to the callback. Fixture wires these parts together; a test scripts the reply for the path
// first, starts its LogCapture, then calls the service. Because the clock is scripted, the timings
// in the expected log lines are exact numbers. The table-driven tests change one reply or failure
// at a time, so a row's expected line shows what that change does to the trace.
const QString path = QStringLiteral("/functions/v1/cleanup");
using Result = tl::expected<CleanupResponse, CleanupError>;

// Each reading gives the next instant of the list (the last one from then on): the
// start, after the token, the send, after the answer.
struct SteppingClock {
    // The gaps between these steps are the timings the tests expect: 3 - 0 gives token_ms=3 and
    // 815 - 3 gives rtt_ms=812. The second and third steps are equal, so no time passes between
    // having the token and sending. A service that read the clock once more or once less would
    // shift these numbers and break the expected lines.
    QList<std::chrono::milliseconds> steps { 0ms, 3ms, 3ms, 815ms };
    int reads = 0;
    ContinuousInstant operator()()
    {
        // The index is clamped to the last step, so a fifth reading gives 815 ms again. A second
        // call through the same fixture therefore measures 0 ms throughout, which is harmless
        // because the follow-up call's timings are not compared.
        const auto step = steps.value(std::min<int>(reads++, int(steps.size()) - 1));
        // The added hour is the same for every reading and cancels out in the differences.
        return ContinuousInstant(std::chrono::duration_cast<ContinuousClock::duration>(step + 1h));
    }
};

// The text has seven words, which is the words=7 of the expected lines, and the first eight
// characters of the recording id are their rid=0f2d6a8e.
CleanupRequest sampleRequest()
{
    return CleanupRequest({ .text = QStringLiteral("um so I went to the store"),
        .appBundleID = QStringLiteral("org.kde.kate"),
        .durationMs = 4250,
        .fillerWordsEnabled = true,
        .fillerWords = { QStringLiteral("um") },
        .vocabulary = { QStringLiteral("Kubernetes") },
        .clientRecordingId = QUuid(QStringLiteral("{0f2d6a8e-1b3c-4d5e-9f60-a1b2c3d4e5f6}")),
        .engine = QStringLiteral("parakeet") });
}

// An answer that passes every check for sampleRequest(): raw repeats the sent text exactly, and
// the fields that prove a finished model run are present. Rows that expect a rejection start from
// it and spoil one thing. Its timeToTextMs of 640 against a round trip of 812 gives
// overhead_ms=172.
QJsonObject goodAnswer()
{
    return { { "text", "So I went to the store." }, { "raw", "um so I went to the store" }, { "cleaned", true },
        { "ai_succeeded", true }, { "finish_reason", "stop" }, { "truncated", false }, { "timeToTextMs", 640 },
        { "integrity_verified", true }, { "no_content", false }, { "traceId", "AbCdEfGh-1234-trace" } };
}

// Works on its own copy, so the caller's object stays as it was; insert replaces the value when
// the key is already there.
QJsonObject changed(QJsonObject o, const QString& key, const QJsonValue& value)
{
    o.insert(key, value);
    return o;
}

// Holds everything one call needs. The clock goes in by std::ref, so the service advances this
// fixture's own read counter rather than that of a copy.
struct Fixture {
    explicit Fixture(CleanupTimeouts timeouts = {})
        : service(
            backend.url(path), tokens, CleanupService::makeSession(),
            [this](const CleanupCallTrace& t) { traces.append(t); }, timeouts, std::ref(clock))
    {
    }
    // Blocks the test in a nested event loop until the call has ended. Tests that must act while
    // the request is under way call service.cleanup() themselves and wait later.
    Result cleanup(const CleanupRequest& request = sampleRequest(), HttpCancellation cancellation = {})
    {
        return QCoro::waitFor(service.cleanup(request, std::move(cancellation)));
    }

    TestBackend backend;
    FakeTokenSource tokens;
    SteppingClock clock;
    QList<CleanupCallTrace> traces;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the
    // backend, tokens, clock and trace list exist before the service uses them and outlive it.
    // Moving it up would leave its callback and references pointing at members that are already
    // gone.
    CleanupService service;
};

// Nothing more reached the backend than its `earlier` requests: a clean-up sent
// afterwards through the same service is the next request it records. A retry or a
// request that should not have gone out would have been sent first, so this proves by
// order what waiting a while could not.
void verifyNothingMoreSent(Fixture& f, int earlier)
{
    // The noToken rows leave the source without a usable token, and without one the marker request
    // itself would not be sent.
    f.tokens.token = QStringLiteral("test-access-token");
    // Some callers have scripted a drop or a stall for this path; the marker call needs a reply
    // that lets it finish.
    f.backend.route("POST", path, ScriptedReply::json(200, goodAnswer()));
    (void)f.cleanup(CleanupRequest(QStringLiteral("afterwards")));
    const auto sent = f.backend.requests();
    // With earlier = 1, a total of 2 is expected; a stray retry would have made it 3. The next
    // check makes sure that the last of them is the marker.
    QCOMPARE(sent.size(), earlier + 1);
    QVERIFY(sent.last().body.contains("afterwards"));
}

} // namespace

// QTest runs each private slot as a test; a slot whose name ends in _data supplies the rows for
// the slot with the same stem, which then runs once per row.
class tst_CleanupService : public QObject {
    Q_OBJECT
private slots:
    void acceptedCall()
    {
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::json(200, goodAnswer()));
        // Must exist before the call, since it collects the lines logged during its lifetime.
        const LogCapture log(QStringLiteral("cleanup"));

        const Result result = f.cleanup();
        QVERIFY2(result.has_value(), qPrintable(log.joined()));
        QCOMPARE(result->text, QStringLiteral("So I went to the store."));
        QCOMPARE(result->traceId, std::optional<QString>("AbCdEfGh-1234-trace"));

        const RecordedRequest r = f.backend.lastRequest("POST", path);
        QCOMPARE(f.backend.requests().size(), 1);
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer test-access-token"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!r.headers.contains("apikey"));
        // The whole body is compared, so an extra or a missing key fails too. The recording id
        // goes out in upper case without braces, whereas the log line shows its start in lower
        // case.
        const QJsonObject expected { { "text", "um so I went to the store" }, { "app_bundle_id", "org.kde.kate" },
            { "duration_ms", 4250 }, { "filler_words_enabled", true }, { "filler_words", QJsonArray { "um" } },
            { "vocabulary", QJsonArray { "Kubernetes" } },
            { "clientRecordingId", "0F2D6A8E-1B3C-4D5E-9F60-A1B2C3D4E5F6" }, { "engine", "parakeet" } };
        QCOMPARE(r.json(), expected);
        // The parsed comparison works on numbers, not on how they were written, so the raw bytes
        // are searched for the spelling.
        QVERIFY(r.body.contains("\"duration_ms\":4250")); // an integer, not 4250.0

        // Both ids are cut to eight characters: AbCdEfGh-1234-trace becomes AbCdEfGh. The server's
        // share is 640 of 812 ms, which leaves 172 as overhead, and changed repeats the answer's
        // cleaned flag.
        const QString line = QStringLiteral(
            "cleanup_call rid=0f2d6a8e trace=AbCdEfGh outcome=accepted status=200 words=7 token_ms=3 rtt_ms=812 "
            "server_ms=640 overhead_ms=172 failure=- integrity=true no_content=false changed=true");
        QCOMPARE(log.lines(LogSeverity::info), QStringList { line });
        QCOMPARE(log.lines(LogSeverity::error), QStringList());
        // One call yields one trace, and the callback, the result and the log must agree on it:
        // the same value is stored in the response and renders to the logged line.
        QCOMPARE(f.traces.size(), 1);
        QCOMPARE(result->callTrace, std::optional(f.traces.first()));
        QCOMPARE(f.traces.first().logLine(), line);
    }

    // Every status row: the error, what the user reads, and the one trace line at error level.
    void statuses_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<CleanupError>("error");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("line");
        // Shared by the rows because they all send sampleRequest() and read the same clock steps.
        const QString tail = " words=7 token_ms=3 rtt_ms=812 ";
        // The end of the line when the reply supplies none of these values; a dash means absent,
        // which is kept apart from false or 0.
        const QString quiet = "server_ms=- overhead_ms=- failure=- integrity=- no_content=- changed=-";

        // The server's own wording, jwt expired, appears neither in the text for the user nor in
        // the log line.
        QTest::newRow("401") << ScriptedReply::json(401, R"({"error":"jwt expired"})") << CleanupError::unauthorized()
                             << "Session expired — please sign in again"
                             << "cleanup_call rid=0f2d6a8e trace=none outcome=unauthorized status=401" + tail + quiet;
        // A trace id shorter than eight characters is logged whole, and it is read from an error
        // reply as well.
        QTest::newRow("402") << ScriptedReply::json(402, R"({"error":"limit","traceId":"t-1"})")
                             << CleanupError::usageLimitReached() << "You've reached your usage limit."
                             << "cleanup_call rid=0f2d6a8e trace=t-1 outcome=usage_limit status=402" + tail + quiet;
        // The fallback reason is appended to the outcome, while the free-text cleanup_failure is
        // logged merely as other. The server's error text does reach the user here.
        QTest::newRow("502 with error and fallback")
            << ScriptedReply::json(502,
                   R"({"error":"Groq down","fallback_reason":"cleanup_unavailable","cleanup_failure":"provider 5xx"})")
            << CleanupError::providerFailure("Groq down", "cleanup_unavailable") << "Formatting failed: Groq down"
            << "cleanup_call rid=0f2d6a8e trace=none outcome=http_502:cleanup_unavailable status=502" + tail
                + "server_ms=- overhead_ms=- failure=other integrity=- no_content=- changed=-";
        // The body is not JSON, so there is no message to quote and the fixed text cleanup failed
        // takes its place.
        QTest::newRow("502 gateway page")
            << ScriptedReply::text(502, "<html>Bad Gateway</html>", "text/html")
            << CleanupError::providerFailure("cleanup failed", std::nullopt) << "Formatting failed: cleanup failed"
            << "cleanup_call rid=0f2d6a8e trace=none outcome=http_502 status=502" + tail + quiet;
        // Fields are read from a failed reply too. The server reports 900 ms against a measured
        // 812, and the difference is logged as it comes, 812 - 900 = -88, without being raised to
        // zero.
        QTest::newRow("502 without error")
            << ScriptedReply::json(502, R"({"integrity_verified":false,"timeToTextMs":900})")
            << CleanupError::providerFailure("cleanup failed", std::nullopt) << "Formatting failed: cleanup failed"
            << "cleanup_call rid=0f2d6a8e trace=none outcome=http_502 status=502" + tail
                + "server_ms=900 overhead_ms=-88 failure=- integrity=false no_content=- changed=-";
        // The error keeps the body for comparison, but the user's text names the status alone.
        QTest::newRow("500") << ScriptedReply::text(500, "boom") << CleanupError::unexpectedStatus(500, "boom")
                             << "Unexpected response (500)"
                             << "cleanup_call rid=0f2d6a8e trace=none outcome=http_500 status=500" + tail + quiet;
        // The reason contains spaces and a slash, so the log shows other in its place and the line
        // keeps its key=value form. The error still carries the body unaltered.
        QTest::newRow("503 with an odd fallback")
            << ScriptedReply::json(503, R"({"fallback_reason":"no / way"})")
            << CleanupError::unexpectedStatus(503, R"({"fallback_reason":"no / way"})") << "Unexpected response (503)"
            << "cleanup_call rid=0f2d6a8e trace=none outcome=http_503:other status=503" + tail + quiet;
        // Together with the request count checked in statuses(), this shows that the call is given
        // up after one attempt.
        QTest::newRow("429 is not waited on")
            << ScriptedReply::empty(429) << CleanupError::unexpectedStatus(429, "") << "Unexpected response (429)"
            << "cleanup_call rid=0f2d6a8e trace=none outcome=http_429 status=429" + tail + quiet;
        // The body has a text, but a status other than 200 is not decoded as a result.
        QTest::newRow("201 is not success")
            << ScriptedReply::json(201, QByteArray(R"({"text":"x"})"))
            << CleanupError::unexpectedStatus(201, R"({"text":"x"})") << "Unexpected response (201)"
            << "cleanup_call rid=0f2d6a8e trace=none outcome=http_201 status=201" + tail + quiet;
        QTest::newRow("204") << ScriptedReply::empty(204) << CleanupError::unexpectedStatus(204, "")
                             << "Unexpected response (204)"
                             << "cleanup_call rid=0f2d6a8e trace=none outcome=http_204 status=204" + tail + quiet;
        // The expected text is built from DecodingError itself, so the row checks which key is
        // missing and does not pin the wording of that class.
        QTest::newRow("200 without cleaned")
            << ScriptedReply::json(200, R"({"text":"a","raw":"a"})")
            << CleanupError::decodingFailed(DecodingError::keyNotFound("cleaned", {}).description())
            << "Couldn't read response: " + DecodingError::keyNotFound("cleaned", {}).description()
            << "cleanup_call rid=0f2d6a8e trace=none outcome=decode_failed status=200" + tail + quiet;
        // Only the last word of raw differs, shop for store; the rest of the answer is good. This
        // isolates the check that the answer belongs to the text that was sent.
        QTest::newRow("200, raw is not what was sent")
            << ScriptedReply::json(200, changed(goodAnswer(), "raw", "um so I went to the shop"))
            << CleanupError::incompleteOutput() << "Formatting returned incomplete text"
            << "cleanup_call rid=0f2d6a8e trace=AbCdEfGh outcome=rejected:raw_mismatch status=200" + tail
                + "server_ms=640 overhead_ms=172 failure=- integrity=true no_content=false changed=true";
        // The missing field must lead to a rejection even when the answer says that nothing was
        // cleaned. Setting cleaned to false is also what turns the logged changed to false.
        QTest::newRow("200 without truncated")
            << ScriptedReply::json(200,
                   [] {
                       QJsonObject o = goodAnswer();
                       o.remove("truncated");
                       o.insert("cleaned", false);
                       return o;
                   }())
            << CleanupError::incompleteOutput() << "Formatting returned incomplete text"
            << "cleanup_call rid=0f2d6a8e trace=AbCdEfGh outcome=rejected:ai_proof_missing status=200" + tail
                + "server_ms=640 overhead_ms=172 failure=- integrity=true no_content=false changed=false";
        // The server claims integrity_verified, and the log repeats that claim as integrity=true,
        // yet the client's own comparison rejects the text because most of the sentence is gone.
        QTest::newRow("200, words lost")
            << ScriptedReply::json(200, changed(goodAnswer(), "text", "So I went.")) << CleanupError::incompleteOutput()
            << "Formatting returned incomplete text"
            << "cleanup_call rid=0f2d6a8e trace=AbCdEfGh outcome=rejected:integrity status=200" + tail
                + "server_ms=640 overhead_ms=172 failure=- integrity=true no_content=false changed=true";
    }
    void statuses()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(CleanupError, error);
        QFETCH(QString, description);
        QFETCH(QString, line);
        Fixture f;
        f.backend.route("POST", path, reply);
        const LogCapture log(QStringLiteral("cleanup"));

        const Result result = f.cleanup();
        QVERIFY(!result.has_value());
        QCOMPARE(result.error(), error);
        QCOMPARE(result.error().description(), description);
        // Comparing the whole list also rules out a second error line for the same failure.
        QCOMPARE(log.lines(LogSeverity::error), QStringList { line });
        QCOMPARE(f.traces.size(), 1);
        // Holds for every row, so no status in the table leads to a retry.
        QCOMPARE(f.backend.requests().size(), 1);
    }

    void noToken_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("none") << std::optional<QString>();
        // The optional has a value here, but a token without characters must count as signed out
        // just like a missing one.
        QTest::newRow("empty") << std::optional<QString>(QString());
    }
    void noToken()
    {
        QFETCH(std::optional<QString>, token);
        Fixture f;
        f.tokens.token = token;
        const LogCapture log(QStringLiteral("cleanup"));
        QCOMPARE(f.cleanup(CleanupRequest("  two\n words ")).error(), CleanupError::notAuthenticated());
        // No recording id was given, hence rid=none. The token was asked for, so token_ms is
        // measured; nothing was sent, so rtt_ms stays a dash. The text counts as 2 words although
        // spaces and a line break surround them.
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "cleanup_call rid=none trace=none outcome=not_authenticated status=- words=2 token_ms=3 "
                          "rtt_ms=- server_ms=- overhead_ms=- failure=- integrity=- no_content=- changed=-" });
        verifyNothingMoreSent(f, 0);
    }

    // Transport failures: one attempt, one trace; a cancel is not a network error.
    void transportFailures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<CleanupError>("error");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("dropped") << ScriptedReply::drop() << false
                                 << CleanupError::network(NetworkError::describe(NetworkError::NetworkConnectionLost))
                                 << "network";
        // The error is a network error like that of the dropped row, but the trace names it
        // timeout, so the two stay apart in the log.
        QTest::newRow("timed out") << ScriptedReply::stall() << false
                                   << CleanupError::network(NetworkError::describe(NetworkError::TimedOut))
                                   << "timeout";
        // Uses the same stalled reply as the row above; the cancel flag alone decides how the call
        // ends.
        QTest::newRow("cancelled") << ScriptedReply::stall() << true << CleanupError::cancelled() << "cancelled";
    }
    void transportFailures()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, cancel);
        QFETCH(CleanupError, error);
        QFETCH(QString, outcome);
        // The short first limit lets the stalled row run out quickly instead of holding up the
        // test.
        Fixture f(CleanupTimeouts { 300ms, 10s });
        f.backend.route("POST", path, reply);
        const LogCapture log(QStringLiteral("cleanup"));

        HttpCancellation cancellation;
        auto task = f.service.cleanup(sampleRequest(), cancellation);
        // The task has run since it was created, so the request can arrive before anyone waits on
        // the result. Waiting for it here makes the cancel hit a request in flight, not one still
        // to be sent.
        QVERIFY(f.backend.waitForRequests(1));
        if (cancel)
            cancellation.cancel();
        // Picks up the call started above. The round trip is measured on failure too, which is why
        // the line below shows 812 ms.
        const Result result = QCoro::waitFor(task);
        QCOMPARE(result.error(), error);
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "cleanup_call rid=0f2d6a8e trace=none outcome=" + outcome
                + " status=- words=7 token_ms=3 rtt_ms=812 server_ms=- overhead_ms=- failure=- integrity=- "
                  "no_content=- changed=-" });
        verifyNothingMoreSent(f, 1);
    }

    void warmUpIsSingleFlight()
    {
        Fixture f;
        f.tokens.token.reset(); // sent even when signed out
        // The delay keeps the first warm-up in flight while the second is requested. The 404 shows
        // that the status of the answer does not matter to a warm-up.
        f.backend.route("OPTIONS", path, ScriptedReply::empty(404).after(100ms));
        f.service.warmUp();
        f.service.warmUp();
        QVERIFY(f.service.isWarmingUp());
        QTRY_VERIFY(!f.service.isWarmingUp());
        QCOMPARE(f.backend.requests().size(), 1);
        // The token source is asked once although it has nothing to give, and the request goes out
        // without an Authorization header.
        QCOMPARE(f.tokens.requests, 1);
        QVERIFY(!f.backend.lastRequest("OPTIONS", path).headers.contains("Authorization"));
        // Warm-ups produce no trace; those belong to clean-up calls.
        QCOMPARE(f.traces.size(), 0);

        // Once the first has ended, a further warm-up sends again: single flight limits
        // overlapping requests, not repeated ones.
        f.service.warmUp();
        QTRY_COMPARE(f.backend.requests("OPTIONS", path).size(), 2);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_CleanupService)

} // namespace CleanupServiceTests

#include "tst_CleanupService.moc"
