/*
 * Drives TranscriptionQualityReporter against a scripted backend, a fake token source and a wait
 * function that only records its calls. The tests cover the body and headers, the single resend
 * after a deferred answer, and the cases that end without a resend or without any request.
 * report() returns at once and its work runs later on the event loop, so those tests poll with
 * QTRY_COMPARE, wait for requests or process events before checking. submitNow() is awaited to its
 * end, including a resend.
 */
#include "Assistant/Reports/TranscriptionQualityReporter.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace TranscriptionQualityReporterTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;
using Category = AdminTranscriptionQualityCategory;

namespace {

const QString path = QStringLiteral("/functions/v1/report-transcription-quality");
const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));

// A reporter against the test backend whose retry wait is recorded, not slept.
struct Fixture {
    TestBackend backend;
    FakeTokenSource tokens;
    BackendHTTP http;
    QList<std::chrono::milliseconds> sleeps;
    QList<int> requestsAtSleep;
    // Declared last so that it is destroyed first, while the backend, the tokens and the lists its
    // wait function writes to still exist.
    std::unique_ptr<TranscriptionQualityReporter> reporter;

    Fixture()
    {
        // Captures this, so the Fixture must stay where it was built. The coroutine never
        // suspends, so a retry goes on without real delay.
        auto sleep = [this](std::chrono::milliseconds d) -> QCoro::Task<> {
            sleeps << d;
            // Notes how many requests had arrived when the wait began, which lets a test place the
            // wait between two requests.
            requestsAtSleep << int(backend.requests().size());
            co_return;
        };
        reporter = std::make_unique<TranscriptionQualityReporter>(
            backend.url(path), tokens, http, 2000ms, sleep, QStringLiteral("anon-key"));
    }
};

QStringList keys(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

} // namespace

class tst_TranscriptionQualityReporter : public QObject {
    Q_OBJECT
private slots:
    void bodiesAndHeaders()
    {
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::empty(204));
        f.reporter->report(id, Category::noSpeech);
        f.reporter->report(
            id, Category::error, QStringLiteral("audio_unprocessable"), 5400, QStringLiteral("parakeet"));
        // Both reports are pending at the same time, so no arrival order is assumed here.
        QVERIFY(f.backend.waitForRequests(2));
        QList<QJsonObject> bodies;
        for (const RecordedRequest& r : f.backend.requests("POST", path)) {
            bodies << r.json();
            QCOMPARE(r.header("authorization"), QByteArray("Bearer test-access-token"));
            QCOMPARE(r.header("apikey"), QByteArray("anon-key"));
            QVERIFY(r.header("content-type").startsWith("application/json"));
        }
        // Sorts by number of keys to make the indexes below stable: the two-key body comes first
        // and the five-key body second.
        std::sort(bodies.begin(), bodies.end(), [](auto& a, auto& b) { return a.size() < b.size(); });
        // Reason, duration and engine were not given, so their keys are left out of the body.
        QCOMPARE(keys(bodies[0]), (QStringList { "category", "clientRecordingId" }));
        QCOMPARE(
            bodies[0].value("clientRecordingId").toString(), QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
        QCOMPARE(bodies[0].value("category").toString(), QStringLiteral("no_speech"));
        QCOMPARE(keys(bodies[1]), (QStringList { "category", "clientRecordingId", "durationMs", "engine", "reason" }));
        QCOMPARE(bodies[1].value("reason").toString(), QStringLiteral("audio_unprocessable")); // sent as given
        QCOMPARE(bodies[1].value("durationMs").toInteger(), 5400);
        QCOMPARE(bodies[1].value("engine").toString(), QStringLiteral("parakeet"));
    }

    void deferredAnswerIsSentOnceMore_data()
    {
        QTest::addColumn<int>("status");
        // The same result is expected for 500 and 200: the deferred field in the answer triggers
        // the resend, not the status.
        QTest::newRow("500") << 500;
        QTest::newRow("200") << 200;
    }
    void deferredAnswerIsSentOnceMore()
    {
        QFETCH(int, status);
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::json(status, QByteArray("{\"deferred\":true}")));
        const TranscriptionQualityReportBody body { id, Category::accuracyIssue, QStringLiteral("repeated_words") };
        QCoro::waitFor(f.reporter->submitNow(body));
        // The report has ended, after exactly two requests: the second answer asks again,
        // but only one resend is allowed.
        QCOMPARE(f.backend.requests().size(), 2);
        // The retry waited the delay between the two requests, with a fresh token.
        QCOMPARE(f.sleeps, QList { std::chrono::milliseconds(2000) });
        // One request had arrived when the wait started, so the first attempt went out without
        // delay and the second came after it.
        QCOMPARE(f.requestsAtSleep, QList { 1 });
        QCOMPARE(f.tokens.requests, 2);
        // The resend has to carry exactly the same bytes as the first attempt.
        QCOMPARE(f.backend.requests("POST", path)[0].body, f.backend.requests("POST", path)[1].body);
    }

    void adminOverrideWinsOverDeferred()
    {
        Fixture f;
        // The answer holds both fields. The override has to be honoured first, otherwise deferred
        // would cause a wait and a second request.
        f.backend.route(
            "POST", path, ScriptedReply::json(200, QByteArray("{\"deferred\":true,\"ignored\":\"admin_override\"}")));
        LogCapture log(QStringLiteral("quality"));
        f.reporter->report(id, Category::error, QStringLiteral("network"));
        QTRY_COMPARE(log.lines(), QStringList { QStringLiteral("Quality report ignored — admin override") });
        QCOMPARE(f.backend.requests().size(), 1);
        QVERIFY(f.sleeps.isEmpty());
    }

    void unreadableAnswersEndSilently_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html") << QByteArray("<html>oops</html>");
        // Valid JSON, but the value is a string and not the boolean true, so it must not count as
        // deferred.
        QTest::newRow("deferred as text") << QByteArray("{\"deferred\":\"true\"}");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadableAnswersEndSilently()
    {
        QFETCH(QByteArray, body);
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::text(500, body));
        LogCapture log(QStringLiteral("quality"));
        const TranscriptionQualityReportBody report { id, Category::error, QStringLiteral("api_failure") };
        QCoro::waitFor(f.reporter->submitNow(report));
        QCOMPARE(f.backend.requests().size(), 1);
        // Even with status 500 nothing is logged, unlike a transport failure, which logs an error
        // line.
        QVERIFY(log.lines().isEmpty());
        QVERIFY(f.sleeps.isEmpty());
    }

    void successAndNoTokenSendNothing()
    {
        Fixture f;
        LogCapture log(QStringLiteral("quality"));
        // Success is not worth a report: it ends before a token is asked for and leaves no log
        // line.
        f.reporter->report(id, Category::success);
        QCoreApplication::processEvents();
        QCOMPARE(f.tokens.requests, 0);
        QVERIFY(log.lines().isEmpty());

        f.tokens.token = QString();
        f.reporter->report(id, Category::error, QStringLiteral("network"));
        // Waiting here also protects the next step. The token is read after report() returns, so
        // changing it earlier could alter what the first report sees.
        QTRY_COMPARE(
            log.lines(LogSeverity::debug), QStringList { QStringLiteral("Quality report skipped — no token") });
        f.tokens.token.reset();
        f.reporter->report(id, Category::error, QStringLiteral("network"));
        // The log is not reset in between, so the count covers both skips: one for the empty token
        // and one for the missing token.
        QTRY_COMPARE(log.lines(LogSeverity::debug).size(), 2);
        QCOMPARE(f.backend.requests().size(), 0);
    }

    void reportReturnsFirstAndADestroyedReporterSendsNothing()
    {
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::empty(204));
        f.reporter->report(id, Category::error, QStringLiteral("network"));
        QCOMPARE(f.tokens.requests, 0); // nothing asked for inside report()
        // Destroyed while the report is still pending. The event loop is then run once, so the
        // zero counts show that the pending work was dropped and not merely delayed.
        f.reporter.reset();
        QCoreApplication::processEvents();
        QCOMPARE(f.tokens.requests, 0);
        QCOMPARE(f.backend.requests().size(), 0);
    }

    void transportFailureLogsOneLine()
    {
        Fixture f;
        // The connection is dropped without an answer. That has to end in one error line and no
        // wait, as a resend follows only a deferred answer.
        f.backend.route("POST", path, ScriptedReply::drop());
        LogCapture log(QStringLiteral("quality"));
        f.reporter->report(id, Category::error, QStringLiteral("network"));
        QTRY_COMPARE(log.lines(LogSeverity::error).size(), 1);
        QVERIFY(log.lines().first().startsWith(QStringLiteral("Quality report failed: ")));
        QVERIFY(f.sleeps.isEmpty());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptionQualityReporter)

} // namespace TranscriptionQualityReporterTests

#include "tst_TranscriptionQualityReporter.moc"
