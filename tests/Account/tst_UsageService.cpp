// The usage service against the test backend, with a debounce timer the test fires.
#include "Account/UsageService.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace UsageServiceTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// Used both for the scripted routes and for the URL the service is built with, so a request finds
// its reply only while the two agree.
const QString path = QStringLiteral("/functions/v1/usage");

// Puts the same period under month and all_time, so one number sets the words of both. The extra
// text goes in just before the closing brace and must bring its own leading comma, as in
// ,"plan":{...}.
QByteArray answer(int words, const QByteArray& extra = {})
{
    const QByteArray period
        = R"({"transcriptions":1,"words":)" + QByteArray::number(words) + R"(,"seconds":30,"estimated_cost_usd":0.1})";
    return R"({"month":)" + period + R"(,"all_time":)" + period + extra + "}";
}

// Members are destroyed in reverse order, so the service goes before the token source, the HTTP
// object and the backend it works with. Keep it declared last.
struct Fixture {
    TestBackend backend;
    BackendHTTP http;
    FakeTokenSource tokens;
    // Not owned: the service holds the timer, and this pointer is good only while the service
    // lives.
    ManualContinuousTimer* timer = nullptr;
    std::unique_ptr<UsageService> service;

    Fixture()
    {
        // The raw pointer has to be taken before the move, which leaves t null.
        auto t = std::make_unique<ManualContinuousTimer>();
        timer = t.get();
        service = std::make_unique<UsageService>(backend.url(path), tokens, http, 2s, std::move(t));
    }
    // Gives -1 while nothing is published, which no scripted answer uses, so missing stats never
    // pass for a count.
    qint64 monthWords() const { return service->stats() ? service->stats()->month.words : -1; }
};

} // namespace

class tst_UsageService : public QObject {
    Q_OBJECT
private slots:
    void refreshPublishes()
    {
        Fixture f;
        f.backend.route("GET", path, ScriptedReply::json(200, answer(120, R"(,"plan":{"tier":"pro","words_used":5})")));
        // The spy is set up before the refresh so that it sees the flag go up as well as down.
        QSignalSpy loading(f.service.get(), &UsageService::isLoadingChanged);
        LogCapture log(QStringLiteral("usage"));
        QCoro::waitFor(f.service->refresh());

        const RecordedRequest r = f.backend.lastRequest("GET", path);
        // Comparing whole lists fixes the order too, tz before days, and leaves no room for a
        // further parameter.
        QCOMPARE(r.query().queryItems(QUrl::FullyDecoded),
            (QList<std::pair<QString, QString>> {
                { "tz", QString::fromUtf8(QTimeZone::systemTimeZoneId()) }, { "days", "90" } }));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer test-access-token"));
        QVERIFY(!r.headers.contains("apikey"));
        QVERIFY(r.body.isEmpty());
        QCOMPARE(f.monthWords(), 120);
        // One change to true and one back to false.
        QCOMPARE(loading.size(), 2);
        QVERIFY(!f.service->isLoading());
        // The 120 and the 30s come from the month period that answer() builds; the plan adds only
        // its tier here, not its words_used of 5.
        QCOMPARE(log.lines(),
            QStringList { "Usage refreshed: 120 words / 30s this month · breakdown=<private> · plan=pro" });
    }

    void requestURLReplacesQuery()
    {
        TestBackend backend;
        BackendHTTP http;
        FakeTokenSource tokens;
        // Leaves out the interval and the timer, since building the URL needs neither.
        UsageService service(backend.url(path + "?days=7&x=1"), tokens, http);
        const QUrl url = service.requestURL();
        QCOMPARE(url.path(), path);
        // The given URL already has a query starting with days=7. Had the new parameters merely
        // been appended to it, the result would not begin with tz=.
        QVERIFY(url.query().endsWith(QStringLiteral("&days=90")));
        QVERIFY(url.query().startsWith(QStringLiteral("tz=")));
    }

    void signedOutSkips()
    {
        Fixture f;
        // No token and an empty token both count as signed out, so each of the two refreshes logs
        // its own skip and neither reaches the backend.
        f.tokens.token = std::nullopt;
        QSignalSpy loading(f.service.get(), &UsageService::isLoadingChanged);
        LogCapture log(QStringLiteral("usage"));
        QCoro::waitFor(f.service->refresh());
        f.tokens.token = QString();
        QCoro::waitFor(f.service->refresh());
        QVERIFY(f.backend.requests().isEmpty());
        // The skip comes before the loading flag is raised, so there is no flicker to listeners.
        QCOMPARE(loading.size(), 0);
        QCOMPARE(log.lines(),
            (QStringList { "Usage refresh skipped — not signed in", "Usage refresh skipped — not signed in" }));
    }

    void failuresKeepStats_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("logLine");
        // The body is 23 bytes long, which is the size in the log line; the code is the value of
        // its error field.
        QTest::newRow("402") << ScriptedReply::json(402, QByteArray(R"({"error":"usage_limit"})"))
                             << "Usage HTTP error: 402 bytes=23 code=usage_limit";
        // The body would decode, yet a 201 is still an error: the status is judged before the
        // content. With no error field the code reads none.
        QTest::newRow("201") << ScriptedReply::json(201, answer(7))
                             << "Usage HTTP error: 201 bytes=" + QString::number(answer(7).size()) + " code=none";
        // The month is there but empty, so decoding stops at transcriptions inside it, before the
        // absent all_time matters. The expected text names that key and its path.
        QTest::newRow("no all_time") << ScriptedReply::json(200, QByteArray(R"({"month":{}})"))
                                     << "Usage fetch failed: "
                + DecodingError::keyNotFound("transcriptions", { QStringLiteral("month") }).description();
        QTest::newRow("dropped") << ScriptedReply::drop()
                                 << "Usage fetch failed: "
                + NetworkError::describe(NetworkError::NetworkConnectionLost);
    }
    void failuresKeepStats()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, logLine);
        Fixture f;
        // The first answer is queued for a single request and puts 50 words in place. The failing
        // reply is routed only afterwards, so the second refresh is the one that meets it.
        f.backend.enqueue("GET", path, ScriptedReply::json(200, answer(50)));
        QCoro::waitFor(f.service->refresh());
        f.backend.route("GET", path, reply);
        LogCapture log(QStringLiteral("usage"));
        QCoro::waitFor(f.service->refresh());
        // Still the 50 from the first refresh: a failure neither clears nor replaces what was
        // published.
        QCOMPARE(f.monthWords(), 50);
        QVERIFY(!f.service->isLoading());
        QCOMPARE(log.lines(LogSeverity::error), QStringList { logLine });
    }

    void cancelledInFlight()
    {
        Fixture f;
        // This reply never comes, so the refresh stays in flight until it is cancelled.
        f.backend.route("GET", path, ScriptedReply::stall());
        LogCapture log(QStringLiteral("usage"));
        auto task = f.service->refresh();
        // Cancelling before the request has gone out would test something else, so wait until the
        // backend has it.
        QVERIFY(f.backend.waitForRequests(1));
        QVERIFY(f.service->isLoading());
        f.http.cancelAll();
        // The task still has to run to its end after the cancel; only then are the flag and the
        // log settled.
        QCoro::waitFor(std::move(task));
        QVERIFY(!f.service->stats());
        QVERIFY(!f.service->isLoading());
        // A cancel is logged at debug level, apart from the failures, which are logged as errors.
        QCOMPARE(log.lines(LogSeverity::debug), QStringList { "Usage fetch cancelled" });
    }

    void debounce()
    {
        Fixture f;
        f.backend.route("GET", path, ScriptedReply::json(200, answer(9)));
        for (int i = 0; i < 5; ++i)
            f.service->scheduleRefresh();
        QCOMPARE(f.timer->starts, 5); // each call starts the wait over
        QCOMPARE(f.timer->interval, std::chrono::milliseconds(2000));
        QVERIFY(f.timer->isActive());
        QVERIFY(f.backend.requests().isEmpty());
        // Stands in for the two seconds passing, so the test does not wait for them.
        f.timer->elapse();
        // The timer only starts the refresh; the answer arrives through the event loop later,
        // hence the retry.
        QTRY_COMPARE(f.monthWords(), 9);
        QCOMPARE(f.backend.requests().size(), 1);

        // Cleared during the wait: no request follows.
        f.service->scheduleRefresh();
        f.service->replaceStats(std::nullopt);
        QVERIFY(!f.timer->isActive());
        f.timer->elapse();
        QVERIFY(!f.service->stats());
        QCOMPARE(f.backend.requests().size(), 1);
    }

    // A refresh for the user who has just gone publishes nothing to the next one.
    void answerAfterUserChangeIsDropped()
    {
        Fixture f;
        // The handler runs when the request arrives, which places the user change between sending
        // and answering. The answer itself is valid, so only the change can keep its 11 words from
        // being published.
        f.backend.route("GET", path, [&](const RecordedRequest&) {
            f.service->replaceStats(std::nullopt);
            return ScriptedReply::json(200, answer(11));
        });
        QCoro::waitFor(f.service->refresh());
        QVERIFY(!f.service->stats());
        QVERIFY(!f.service->isLoading());
    }

    // The later refresh is the one that counts, and the flag stays up while any runs.
    void overlappingRefreshes()
    {
        Fixture f;
        // The first reply is held back 1500 ms and the second is not, so the answers arrive in
        // reverse: 2 is published first, then the older 1 arrives and must not overwrite it.
        f.backend.enqueue("GET", path, ScriptedReply::json(200, answer(1)).after(1500ms));
        f.backend.enqueue("GET", path, ScriptedReply::json(200, answer(2)));
        auto first = f.service->refresh();
        // Makes sure the first refresh takes the first queued reply; otherwise the two could swap.
        QVERIFY(f.backend.waitForRequests(1));
        QCoro::waitFor(f.service->refresh());
        QCOMPARE(f.monthWords(), 2);
        // The second refresh is done but the first still waits for its reply, so the flag may not
        // drop yet.
        QVERIFY(f.service->isLoading());
        QCoro::waitFor(std::move(first));
        QCOMPARE(f.monthWords(), 2);
        QVERIFY(!f.service->isLoading());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_UsageService)

} // namespace UsageServiceTests

#include "tst_UsageService.moc"
