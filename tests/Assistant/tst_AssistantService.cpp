/*
 * Runs the assistant service against a test backend with a fake token source. A question is
 * trimmed, a token is fetched, one POST is sent, and the status and body become a result or an
 * AssistantError. A blank question stops before the token is asked for, and a missing or empty
 * token stops before anything is sent. The tests also fix what is logged and that a failed request
 * is not repeated.
 */
#include "Assistant/AssistantService.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QTest>

namespace AssistantServiceTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// JSON written with single quotes, for readable tables.
QByteArray json(const char* text)
{
    // All single quotes become double quotes, so the texts here must not contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

const QString path = QStringLiteral("/functions/v1/ask");

// Members are built in this order and destroyed in reverse. The service comes last because its
// initializer uses the three before it.
struct Fixture {
    TestBackend backend;
    FakeTokenSource tokens;
    BackendHTTP http;
    AssistantService service { backend.url(path), tokens, &http };

    // Blocks until the coroutine has stored its outcome, so the optional is filled when it is
    // dereferenced.
    tl::expected<AssistantResult, AssistantError> ask(const QString& question)
    {
        std::optional<tl::expected<AssistantResult, AssistantError>> out;
        // Everything is passed as a parameter and nothing captured, because parameters live in the
        // coroutine frame while captures live in the lambda object. The two references stay valid
        // since waitFor returns only after the task ends.
        auto run = [](AssistantService& s, QString q, auto& into) -> QCoro::Task<> { into = co_await s.ask(q); };
        QCoro::waitFor(run(service, question, out));
        return *out;
    }
};

} // namespace

class tst_AssistantService : public QObject {
    Q_OBJECT
private slots:
    void answerAndRequest()
    {
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::json(200, json("{'kind':'answer','text':'Noon','sources':[]}")));
        LogCapture log(QStringLiteral("assistant"));
        const auto result = f.ask(QStringLiteral("  what time is it?\n"));
        QVERIFY(result);
        QCOMPARE(*result, AssistantResult::answer(QStringLiteral("Noon")));
        const RecordedRequest r = f.backend.lastRequest("POST", path);
        QStringList keys = r.json().keys();
        keys.sort();
        // The whole key list is compared, so any further field sent to the backend fails the test.
        // Sorting first makes the order in the body irrelevant.
        QCOMPARE(keys, (QStringList { "locale", "query", "timezone" }));
        // The spaces before and the line break after the question are gone, while the text between
        // is unchanged.
        QCOMPARE(r.json().value("query").toString(), QStringLiteral("what time is it?"));
        QVERIFY(!r.json().value("timezone").toString().isEmpty());
        QCOMPARE(r.json().value("locale").toString(), QLocale::system().name());
        QCOMPARE(r.header("authorization"), QByteArray("Bearer test-access-token"));
        QVERIFY(!r.headers.contains("apikey"));
        QVERIFY(r.header("content-type").startsWith("application/json"));
        QCOMPARE(log.lines().size(), 1);
        // The pattern is anchored at both ends, so the line can hold the duration and nothing
        // else, such as the question.
        QVERIFY(QRegularExpression(QStringLiteral("^Ask completed in \\d+ ms$")).match(log.lines().first()).hasMatch());
    }

    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AssistantError>("error");
        QTest::newRow("401") << 401 << json("{}") << AssistantError::unauthorized();
        QTest::newRow("402") << 402 << json("{}") << AssistantError::usageLimitReached();
        // A 204 is a success in HTTP but carries no answer, so it is reported as an unexpected
        // status.
        QTest::newRow("204") << 204 << QByteArray() << AssistantError::unexpectedStatus(204, {});
        QTest::newRow("500") << 500 << QByteArray("oops") << AssistantError::unexpectedStatus(500, "oops");
        QTest::newRow("502") << 502 << QByteArray("bad gateway")
                             << AssistantError::unexpectedStatus(502, "bad gateway");
        // These bytes are not valid UTF-8, so the body is left out of the error and the detail is
        // empty.
        QTest::newRow("500 not UTF-8") << 500 << QByteArray("\xff\xfe\x80")
                                       << AssistantError::unexpectedStatus(500, {});
        // An empty detail in a decoding row means that statuses() does not compare it.
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << AssistantError::decodingFailed({});
        // The parser's own message travels on as the detail of the service's error.
        QTest::newRow("200 action without URL")
            << 200 << json("{'kind':'action','text':'Go'}") << AssistantError::decodingFailed("Missing action URL");
        QTest::newRow("200 blank text") << 200 << json("{'kind':'answer','text':' '}")
                                        << AssistantError::emptyResponse();
    }
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(AssistantError, error);
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::text(status, body));
        const auto result = f.ask(QStringLiteral("question"));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, error.kind);
        // The wording of a decoder error is not fixed here, so only the prefix is checked, plus
        // the detail where the row gives one. Other errors must match in full.
        if (error.is(BackendFailure::Kind::decodingFailed)) {
            QVERIFY(result.error().description().startsWith(QStringLiteral("Couldn't read the answer: ")));
            if (!error.backend.detail.isEmpty())
                QCOMPARE(result.error().backend.detail, error.backend.detail);
        } else {
            QCOMPARE(result.error(), error);
        }
        QCOMPARE(f.backend.requests().size(), 1); // never retried
    }

    void droppedConnectionIsANetworkError()
    {
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::drop());
        LogCapture log(QStringLiteral("assistant"));
        const auto result = f.ask(QStringLiteral("question"));
        QVERIFY(!result);
        QVERIFY(result.error().is(BackendFailure::Kind::network));
        QVERIFY(result.error().description().startsWith(QStringLiteral("Network error: ")));
        // The detail differs between systems, so the expected line is built from the error that
        // was returned.
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { QStringLiteral("Ask network error: ") + result.error().backend.detail });
        QCOMPARE(log.lines().size(), 1);
        QCOMPARE(f.backend.requests().size(), 1);
    }

    void nothingIsSentWithoutAQuestionOrAToken()
    {
        Fixture f;
        QCOMPARE(f.ask(QStringLiteral(" \n\t")).error(), AssistantError::emptyQuery());
        // The blank question was refused before any token was requested.
        QCOMPARE(f.tokens.requests, 0);
        f.tokens.token.reset();
        QCOMPARE(f.ask(QStringLiteral("q")).error(), AssistantError::notAuthenticated());
        // An empty token counts as signed out, just like the absent one above. Without that check
        // an empty Bearer header would go out.
        f.tokens.token = QString();
        QCOMPARE(f.ask(QStringLiteral("q")).error(), AssistantError::notAuthenticated());
        QCOMPARE(f.backend.requests().size(), 0);
        QCOMPARE(AssistantError::notAuthenticated().description(), QStringLiteral("Not signed in"));
        QCOMPARE(AssistantError::unexpectedStatus(502, "x").description(), QStringLiteral("Unexpected response (502)"));
    }

    // A service dropped while the token is fetched touches nothing of itself again.
    void serviceGoneDuringTheTokenWaitSendsNothing()
    {
        // The parts stand alone here and not in a Fixture, because the service must be destroyed
        // before the others.
        TestBackend backend;
        FakeTokenSource tokens;
        BackendHTTP http;
        auto service = std::make_unique<AssistantService>(backend.url(path), tokens, &http);
        // Destroys the service from inside its own token request, while ask is still under way.
        tokens.onRequest = [&service] { service.reset(); };
        LogCapture log(QStringLiteral("assistant"));
        std::optional<tl::expected<AssistantResult, AssistantError>> out;
        auto run = [](AssistantService* s, auto& into) -> QCoro::Task<> {
            // The question lives in this frame, so it outlasts the awaited task. The service
            // pointer is used once, to start ask, and not again after the service may be gone.
            const QString question = QStringLiteral("q");
            auto asked = s->ask(question);
            into = co_await asked;
        };
        QCoro::waitFor(run(service.get(), out));
        QVERIFY(!service);
        // The first half shows that the coroutine ran to its end, the second that it ended with an
        // error.
        QVERIFY(out && !*out);
        QVERIFY(out->error().is(BackendFailure::Kind::network));
        QCOMPARE(log.lines(LogSeverity::error).size(), 1);
        QCOMPARE(backend.requests().size(), 0);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AssistantService)

} // namespace AssistantServiceTests

#include "tst_AssistantService.moc"
