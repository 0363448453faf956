/*
 * Drives PasteTargetReporter against a scripted backend and a fake token source, then checks the
 * JSON body, the request headers, the number of requests and the log lines. Fixture joins the
 * reporter to both fakes, and each slot that sends builds a new one, so counts start at zero.
 * Tests that need the finished result block on submitNow(), while those about timing call report()
 * and let the event loop carry the work. The backend route has to be set before a report is sent.
 */
#include "Assistant/Reports/PasteTargetReporter.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QTest>

namespace PasteTargetReporterTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QString path = QStringLiteral("/functions/v1/report-paste-target");
const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));

struct Fixture {
    TestBackend backend;
    FakeTokenSource tokens;
    BackendHTTP http;
    // Declared last because its initialiser calls backend.url(), and so that it is destroyed
    // before the backend, token source and HTTP object it was given.
    std::unique_ptr<PasteTargetReporter> reporter;
    explicit Fixture(std::chrono::milliseconds timeout = 60s)
        : reporter(
            std::make_unique<PasteTargetReporter>(backend.url(path), tokens, http, QStringLiteral("anon-key"), timeout))
    {
    }
};

PasteTargetReportBody minimal()
{
    PasteTargetReportBody body;
    body.clientRecordingId = id;
    body.outcome = QStringLiteral("verified");
    return body;
}

QStringList keys(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

} // namespace

class tst_PasteTargetReporter : public QObject {
    Q_OBJECT
private slots:
    void bodyKeySets()
    {
        QCOMPARE(keys(minimal().toJson()), (QStringList { "clientRecordingId", "outcome" }));
        // The id is parsed from lower case with braces but has to be written in upper case without
        // them.
        QCOMPARE(minimal().toJson().value("clientRecordingId").toString(),
            QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));

        PasteTargetReportBody partial = minimal();
        partial.startApp = PasteTargetReportBody::App { QStringLiteral("org.gnome.TextEditor"), {}, {} };
        // An App or Focus that is set but has no values still has to appear in the body: targetApp
        // becomes an empty object, and focus carries editable as "unknown".
        partial.targetApp = PasteTargetReportBody::App {};
        partial.focus = PasteTargetReportBody::Focus {};
        partial.textLength = 12;
        const QJsonObject json = partial.toJson();
        QCOMPARE(keys(json),
            (QStringList { "clientRecordingId", "focus", "outcome", "startApp", "targetApp", "textLength" }));
        QCOMPARE(keys(json.value("startApp").toObject()), QStringList { "bundleId" });
        QVERIFY(json.value("targetApp").toObject().isEmpty());
        QCOMPARE(keys(json.value("focus").toObject()), QStringList { "editable" });
        QCOMPARE(json.value("focus").toObject().value("editable").toString(), QStringLiteral("unknown"));
        for (const QJsonValue& v : json)
            QVERIFY(!v.isNull()); // absent, never null
    }

    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("201") << 201 << QStringList();
        QTest::newRow("204") << 204 << QStringList();
        // Each refused status expects exactly one line, so 402 gives "Paste target report
        // rejected: HTTP 402", while 201 and 204 expect none.
        for (int s : { 400, 401, 402, 500 })
            QTest::newRow(qPrintable(QString::number(s)))
                << s << QStringList { QStringLiteral("Paste target report rejected: HTTP %1").arg(s) };
    }
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::empty(status));
        LogCapture log(QStringLiteral("paste-target"));
        QCoro::waitFor(f.reporter->submitNow(minimal()));
        QCOMPARE(f.backend.requests().size(), 1); // no retry
        const RecordedRequest r = f.backend.lastRequest("POST", path);
        QCOMPARE(r.header("authorization"), QByteArray("Bearer test-access-token"));
        QCOMPARE(r.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(keys(r.json()), (QStringList { "clientRecordingId", "outcome" }));
        QCOMPARE(log.lines(), lines);
    }

    void timeOutAndNoTokenLines()
    {
        // The route below never answers, so the short timeout is what ends the call; the default
        // of 60s would hold the test for a minute.
        Fixture f(300ms);
        f.backend.route("POST", path, ScriptedReply::stall());
        LogCapture log(QStringLiteral("paste-target"));
        QCoro::waitFor(f.reporter->submitNow(minimal()));
        QCOMPARE(log.lines(LogSeverity::error).size(), 1);
        // Only the prefix is compared, as the rest of the line depends on the error text.
        QVERIFY(log.lines().first().startsWith(QStringLiteral("Paste target report failed: ")));

        log.reset();
        // A missing token and an empty one are treated alike: each submit logs one debug line,
        // which gives the two expected below.
        f.tokens.token.reset();
        QCoro::waitFor(f.reporter->submitNow(minimal()));
        f.tokens.token = QString();
        QCoro::waitFor(f.reporter->submitNow(minimal()));
        QCOMPARE(
            log.lines(LogSeverity::debug), QStringList(2, QStringLiteral("Paste target report skipped — no token")));
        // The one request is the stalled one from the first part; the two skipped submits added
        // none.
        QCOMPARE(f.backend.requests().size(), 1);
    }

    void reportReturnsBeforeTheTokenIsAskedFor()
    {
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::empty(204));
        f.reporter->report(minimal());
        // Still zero because the work starts only once the event loop runs, which happens inside
        // waitForRequests().
        QCOMPARE(f.tokens.requests, 0);
        QVERIFY(f.backend.waitForRequests(1));
        QCOMPARE(f.tokens.requests, 1);
    }

    void destroyedReporterSendsNothing()
    {
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::empty(204));
        f.reporter->report(minimal());
        // Destroyed before the event loop has turned, so the report is still pending.
        // processEvents() then gives leftover work its chance to run; without it the zero counts
        // would prove nothing.
        f.reporter.reset();
        QCoreApplication::processEvents();
        QCOMPARE(f.tokens.requests, 0);
        QCOMPARE(f.backend.requests().size(), 0);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PasteTargetReporter)

} // namespace PasteTargetReporterTests

#include "tst_PasteTargetReporter.moc"
