// The rewrite client end to end against the test backend.
#include "Assistant/RewriteService.h"
#include "Backend/LogRedaction.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

namespace RewriteServiceTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QString path = QStringLiteral("/functions/v1/rewrite");

// The service is declared last because its constructor is given the other three, so they exist
// before it and are destroyed after it.
struct Fixture {
    TestBackend backend;
    BackendHTTP http;
    FakeTokenSource tokens;
    RewriteService service;

    // The timeout limits how long an attempt may take, and the pause is the wait between a lost
    // connection and the retry. Tests pass their own values to make one of them end early or last.
    explicit Fixture(std::chrono::milliseconds timeout = 60s, std::chrono::milliseconds pause = 200ms)
        : service(backend.url(path), tokens, http, timeout, pause)
    {
    }
};

// Blocks the test until the task is done. The task is moved on because a QCoro task cannot be
// copied.
Rewriting::Result wait(QCoro::Task<Rewriting::Result> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

// The HTTP layer never resends a request on its own, so the request counts below are
// exactly the client's own attempts.
class tst_RewriteService : public QObject {
    Q_OBJECT
private slots:
    void styles()
    {
        QStringList raw;
        for (RewriteStyle style : allRewriteStyles) {
            raw << rawValue(style);
            // Each style must survive the way to its raw text and back, since the raw text is what
            // the request carries.
            QCOMPARE(rewriteStyle(rawValue(style)), std::optional(style));
        }
        QCOMPARE(raw, (QStringList { "natural", "concise", "formal", "casual" }));
        // Parsing is exact: capitals, a leading space and the empty string are all refused.
        // "custom" is only a mode name used in the log, not a style.
        for (const QString& other :
            { QStringLiteral("Natural"), QStringLiteral(" natural"), QStringLiteral("custom"), QString() })
            QVERIFY(!rewriteStyle(other));
    }

    void requestBodies()
    {
        Fixture f;
        // The reply has spaces and a line break around its text and a key the client does not
        // know. Both calls below must still return just "Done."
        f.backend.route("POST", path, ScriptedReply::json(200, QByteArray(R"({"text":"  Done.  \n","extra":1})")));
        LogCapture log(QStringLiteral("rewrite"));
        QCOMPARE(wait(f.service.rewrite(QStringLiteral(" hello there "), RewriteStyle::formal)).value(),
            QStringLiteral("Done."));
        QCOMPARE(wait(f.service.rewrite(QStringLiteral("hi"), QStringLiteral("Make it rhyme"))).value(),
            QStringLiteral("Done."));

        const auto requests = f.backend.requests("POST", path);
        QCOMPARE(requests.size(), 2);
        const QJsonObject style = requests.at(0).json();
        // The text goes out untrimmed. Only the reply is trimmed.
        QCOMPARE(style.value("text").toString(), QStringLiteral(" hello there "));
        QCOMPARE(style.value("style").toString(), QStringLiteral("formal"));
        QVERIFY(!style.contains("prompt"));
        const QJsonObject prompt = requests.at(1).json();
        // A free prompt still needs a style in the body, and "natural" fills that place.
        QCOMPARE(prompt.value("style").toString(), QStringLiteral("natural"));
        QCOMPARE(prompt.value("prompt").toString(), QStringLiteral("Make it rhyme"));
        // QUuid prints lower case in braces by default, so this form has to be made on purpose.
        const QRegularExpression upperUuid(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QVERIFY(upperUuid.match(style.value("request_id").toString()).hasMatch());
        // Each call to rewrite gets a fresh id. Only a retry within one call repeats it.
        QVERIFY(style.value("request_id") != prompt.value("request_id"));
        for (const auto& r : requests) {
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer test-access-token"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
            QVERIFY(!r.headers.contains("apikey"));
        }

        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 2);
        // The 13 counts the text as sent, 11 characters of "hello there" plus a space on each
        // side. The 5 is the trimmed "Done."
        QVERIFY(QRegularExpression(QStringLiteral("^Rewrote 13 → 5 chars in \\d+ ms \\(mode=formal\\)$"))
                    .match(lines[0])
                    .hasMatch());
        QVERIFY(lines[1].endsWith(QStringLiteral("(mode=custom)")));
    }

    void refusedBeforeSending()
    {
        Fixture f;
        LogCapture log(QStringLiteral("rewrite"));
        // U+2029 is a paragraph separator and counts as white space, so this text is blank. It is
        // refused before a token is requested and without a log line.
        QCOMPARE(wait(f.service.rewrite(QStringLiteral(" \n\u2029 "), RewriteStyle::natural)).error(),
            RewriteError::empty());
        QCOMPARE(f.tokens.requests, 0);
        QVERIFY(log.lines().isEmpty());

        // No token and an empty token give the same error, and each attempt logs its own line.
        // Nothing reaches the backend in either case.
        f.tokens.token = std::nullopt;
        QCOMPARE(wait(f.service.rewrite(QStringLiteral("x"), RewriteStyle::natural)).error(),
            RewriteError::notAuthenticated());
        f.tokens.token = QString();
        QCOMPARE(wait(f.service.rewrite(QStringLiteral("x"), RewriteStyle::natural)).error(),
            RewriteError::notAuthenticated());
        QCOMPARE(log.lines(), (QStringList { "No access token available", "No access token available" }));
        QVERIFY(f.backend.requests().isEmpty());
    }

    // Each row gives the scripted reply, the error for the caller and the single log line. The log
    // lines name sizes and codes but do not quote the body, while the error may carry the
    // backend's text.
    void statuses_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<RewriteError>("error");
        QTest::addColumn<QString>("logLine"); // empty: none
        const QByteArray html = "<html><body>502 Bad Gateway</body></html>";
        // A blank rewrite gives the same error as blank input and leaves the log empty.
        QTest::newRow("200 blank text") << ScriptedReply::json(200, QByteArray(R"({"text":"  "})"))
                                        << RewriteError::empty() << QString();
        // The caller gets the decoder's description and the log gets its redacted form. The size
        // of 2 is the body "ok".
        QTest::newRow("200 not JSON") << ScriptedReply::text(200, "ok")
                                      << RewriteError::decodingFailed(DecodingError::dataCorrupted().description())
                                      << "Decode failed: "
                + LogRedaction::decodingFailure(DecodingError::dataCorrupted()) + " bytes=2";
        // The backend's error string is passed on to the caller. The log shows only the size, 25
        // bytes for this object, and "none" because it has no code.
        QTest::newRow("400 error string")
            << ScriptedReply::json(400, QByteArray(R"({"error":"Text too long"})"))
            << RewriteError::providerFailure("Text too long", "Text too long") << "400 bad request: bytes=25 code=none";
        // A page that is not a JSON error is not shown to the caller. A fixed phrase takes its
        // place, as it does for an empty object and an empty body.
        QTest::newRow("400 HTML page") << ScriptedReply::text(400, html, "text/html")
                                       << RewriteError::providerFailure("bad request")
                                       << "400 bad request: bytes=" + QString::number(html.size()) + " code=none";
        QTest::newRow("400 empty object")
            << ScriptedReply::json(400, QByteArray("{}")) << RewriteError::providerFailure("bad request")
            << "400 bad request: bytes=2 code=none";
        QTest::newRow("400 empty body") << ScriptedReply::empty(400) << RewriteError::providerFailure("bad request")
                                        << "400 bad request: bytes=0 code=none";
        // The error text goes to the caller and the code goes to the log, so each row part below
        // checks a different half of this body.
        const QByteArray unavailable
            = R"({"error":"The local backend has no assistant.","code":"assistant_unavailable"})";
        QTest::newRow("502 the backend says why")
            << ScriptedReply::json(502, unavailable)
            << RewriteError::providerFailure(
                   "The local backend has no assistant.", "The local backend has no assistant.")
            << "502 provider failure: bytes=" + QString::number(unavailable.size()) + " code=assistant_unavailable";
        QTest::newRow("502 HTML page") << ScriptedReply::text(502, html, "text/html")
                                       << RewriteError::providerFailure("provider failed")
                                       << "502 provider failure: bytes=" + QString::number(html.size()) + " code=none";
        QTest::newRow("401") << ScriptedReply::empty(401) << RewriteError::unauthorized() << "401 unauthorized";
        QTest::newRow("402") << ScriptedReply::empty(402) << RewriteError::usageLimitReached()
                             << "402 usage limit reached";
        // Only 200 is read as a rewrite, so even 201 ends here. The 4 bytes are the length of
        // "body".
        for (int status : { 201, 404, 500, 503 })
            QTest::addRow("%d", status) << ScriptedReply::text(status, "body")
                                        << RewriteError::unexpectedStatus(status, "body")
                                        << "Unexpected status " + QString::number(status) + ": bytes=4 code=none";
    }
    void statuses()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(RewriteError, error);
        QFETCH(QString, logLine);
        Fixture f;
        f.backend.route("POST", path, reply);
        LogCapture log(QStringLiteral("rewrite"));
        const auto result = wait(f.service.rewrite(QStringLiteral("text"), RewriteStyle::natural));
        QCOMPARE(result.error(), error);
        QCOMPARE(log.lines(), logLine.isEmpty() ? QStringList {} : QStringList { logLine });
        // No status causes a second request, not even a 502 or 503. A retry follows only a lost
        // connection.
        QCOMPARE(f.backend.requests().size(), 1);
    }

    void descriptions()
    {
        QCOMPARE(RewriteError::unexpectedStatus(500, "x").description(), QStringLiteral("Unexpected response (500)"));
        QVERIFY(RewriteError::decodingFailed("d").description().startsWith(QStringLiteral("Couldn't read response: ")));
    }

    void lostConnectionIsRetriedOnce()
    {
        Fixture f;
        // When each attempt reached the backend.
        QElapsedTimer clock;
        clock.start();
        QList<qint64> arrivals;
        // Drops the first request and answers the second. The arrival is added before the size is
        // tested, so a size of 1 means the first attempt.
        f.backend.route("POST", path, [&](const RecordedRequest&) {
            arrivals << clock.elapsed();
            if (arrivals.size() == 1)
                return ScriptedReply::drop();
            return ScriptedReply::json(200, QByteArray(R"({"text":"ok"})"));
        });
        LogCapture log(QStringLiteral("rewrite"));
        QCOMPARE(wait(f.service.rewrite(QStringLiteral("text"), RewriteStyle::natural)).value(), QStringLiteral("ok"));
        const auto requests = f.backend.requests("POST", path);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(arrivals.size(), 2);
        // The gap from arrival to arrival includes the fixture's default pause of 200 ms, so a
        // shorter one means the retry did not wait. The message prints the measured gap.
        QVERIFY2(arrivals.at(1) - arrivals.at(0) >= 200, qPrintable(QString::number(arrivals.at(1) - arrivals.at(0))));
        // Equal bodies mean an equal request_id too, so the backend can recognise the retry as the
        // same request.
        QCOMPARE(requests.at(0).body, requests.at(1).body);
        QCOMPARE(requests.at(0).header("Authorization"), requests.at(1).header("Authorization"));
        QCOMPARE(requests.at(0).header("Content-Type"), requests.at(1).header("Content-Type"));
        // Only errors are looked at, as the successful rewrite may add a line of another severity.
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "Rewrite request lost connection (code=-1005); retrying once" });
    }

    void twoLostConnectionsFail()
    {
        Fixture f;
        // The route drops every request, so the retry is lost as well.
        f.backend.route("POST", path, ScriptedReply::drop());
        LogCapture log(QStringLiteral("rewrite"));
        const auto result = wait(f.service.rewrite(QStringLiteral("text"), RewriteStyle::natural));
        const NetworkError lost = NetworkError::make(NetworkError::NetworkConnectionLost);
        QCOMPARE(result.error(), RewriteError::network(lost.description));
        // One first attempt and one retry. The second loss is final.
        QCOMPARE(f.backend.requests().size(), 2);
        // The notice about the retry comes earlier in the log, so the final failure is the last
        // line.
        QCOMPARE(log.lines().last(), "Rewrite retry network error code=-1005: " + lost.description);
    }

    void timeoutIsNotRetried()
    {
        // The backend accepts the request and stays silent, so the short limit of 300 ms is what
        // ends the attempt.
        Fixture f(300ms);
        f.backend.route("POST", path, ScriptedReply::stall());
        LogCapture log(QStringLiteral("rewrite"));
        const auto result = wait(f.service.rewrite(QStringLiteral("text"), RewriteStyle::natural));
        const NetworkError timedOut = NetworkError::make(NetworkError::TimedOut);
        QCOMPARE(result.error(), RewriteError::network(timedOut.description));
        // A timeout is not a lost connection. Retrying it could make the caller wait for the whole
        // limit twice.
        QCOMPARE(f.backend.requests().size(), 1);
        QCOMPARE(log.lines(), QStringList { "Rewrite request network error code=-1001: " + timedOut.description });
    }

    // Cancels at each point where rewrite can be waiting. Every phase ends with the same error but
    // has its own log line, which shows where the cancellation was noticed.
    void cancelledInEachPhase_data()
    {
        QTest::addColumn<int>("phase"); // 0 first attempt, 1 pause, 2 retry
        QTest::addColumn<QString>("logLine");
        QTest::newRow("request") << 0 << "Rewrite request cancelled";
        QTest::newRow("pause") << 1 << "Rewrite retry cancelled during backoff";
        QTest::newRow("retry") << 2 << "Rewrite retry cancelled";
    }
    void cancelledInEachPhase()
    {
        QFETCH(int, phase);
        QFETCH(QString, logLine);
        // For phase 1 the pause is stretched to 60 s so that it cannot end before the
        // cancellation. The others keep it at 200 ms so that the retry comes soon.
        Fixture f(60s, phase == 1 ? 60s : 200ms);
        // The queued drop is used up by the first request, and the stalling route then takes the
        // retry. Phase 0 queues nothing, so its first request already stalls.
        if (phase > 0)
            f.backend.enqueue("POST", path, ScriptedReply::drop());
        f.backend.route("POST", path, ScriptedReply::stall());
        LogCapture log(QStringLiteral("rewrite"));
        HttpCancellation cancellation;
        // A QCoro task starts running when it is called, so the request goes out before anything
        // waits for the task.
        auto task = f.service.rewrite(QStringLiteral("text"), RewriteStyle::natural, cancellation);
        // No request marks the pause, so the retry notice in the log tells when it has begun. The
        // other phases wait until the first or second request has reached the backend.
        if (phase == 1)
            QTRY_VERIFY(!log.matching(QStringLiteral("retrying once")).isEmpty());
        else
            QVERIFY(f.backend.waitForRequests(phase == 0 ? 1 : 2));
        cancellation.cancel();
        QCOMPARE(wait(std::move(task)).error(), RewriteError::cancelled());
        // Cancelling is logged as information, not as an error. The filter also leaves out the
        // notice about the lost connection in phases 1 and 2.
        QCOMPARE(log.lines(LogSeverity::info), QStringList { logLine });
        // In phase 1 the count stays at one, which shows that cancelling during the pause keeps
        // the retry from being sent.
        QCOMPARE(f.backend.requests().size(), phase == 0 ? 1 : (phase == 1 ? 1 : 2));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_RewriteService)

} // namespace RewriteServiceTests

#include "tst_RewriteService.moc"
