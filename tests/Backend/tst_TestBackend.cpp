/*
 * Exercises the TestBackend fixture with real clients: BackendHTTP for plain requests and
 * QWebSocket for the live socket. A test scripts the replies first, sends its requests, and then
 * reads back what the backend recorded. Waiting goes through QCoro::waitFor(), the QTRY macros or
 * the backend's own wait functions, so that the exchange can make progress meanwhile. Live
 * connections are addressed by index, in the order in which they were opened.
 */
#include "Backend/BackendHTTP.h"
#include "Config/AppConstants.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

namespace TestBackendTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

// The fixture itself: what later client tests rely on.
class tst_TestBackend : public QObject {
    Q_OBJECT

private slots:
    void answersInScriptedOrder();
    void keepsConnectionsAlive();
    void heldExchangeWaitsForTheTestsAnswer();
    void installsItselfAsTheBackend();
    void liveSocketRecordsAndAnswersFrames();
    void liveSocketCanBeClosedOrDropped();
    void liveUpgradeCanBeRefused();
};

namespace {
HttpResult get(BackendHTTP& http, const QUrl& url)
{
    // Makes a blocking call of the coroutine: waitFor() runs an event loop until the task has
    // finished.
    return QCoro::waitFor(http.send(HttpRequest::get(url)));
}
} // namespace

void tst_TestBackend::answersInScriptedOrder()
{
    TestBackend backend;
    QVERIFY(backend.isListening());
    // The route is the standing answer, used once the queue is empty. Queued replies come first
    // and in order: n=1 gets 500, n=2 gets 503 after 20 ms, and n=3 and n=4 reach the route.
    backend.route("GET", "/r", [](const RecordedRequest& request) {
        return ScriptedReply::text(200, "standing " + request.queryValue(QStringLiteral("n")).toUtf8());
    });
    backend.enqueue("GET", "/r", ScriptedReply::empty(500));
    backend.enqueue("GET", "/r", ScriptedReply::empty(503).after(20ms));

    BackendHTTP http;
    QCOMPARE(get(http, backend.url("/r?n=1"))->status, 500);
    QCOMPARE(get(http, backend.url("/r?n=2"))->status, 503);
    QCOMPARE(get(http, backend.url("/r?n=3"))->body, QByteArray("standing 3"));
    QCOMPARE(get(http, backend.url("/other"))->status, 404);
    QCOMPARE(get(http, backend.url("/r?n=4"))->body, QByteArray("standing 4"));

    // The unscripted path was answered with 404 but is recorded as well, which makes five
    // requests, four of them for /r.
    QCOMPARE(backend.requests().size(), 5);
    QCOMPARE(backend.requests("GET", "/r").size(), 4);
    QCOMPARE(backend.lastRequest("GET", "/r").rawQuery, QStringLiteral("n=4"));
    // Asking for a request that was not made gives an empty record, which a test can tell by its
    // empty method.
    QCOMPARE(backend.lastRequest("GET", "/none").method, QByteArray());
}

void tst_TestBackend::keepsConnectionsAlive()
{
    TestBackend backend;
    backend.route("POST", "/a", ScriptedReply::text(200, "a"));
    BackendHTTP http;
    for (int i = 0; i < 3; ++i) {
        // The posts run one after another. A connection left over from each would make the count
        // below 3; with reuse it stays at 1.
        const HttpResult result
            = QCoro::waitFor(http.send(HttpRequest::post(backend.url("/a"), QByteArray(10 * 1024, 'b'), "x/y")));
        QCOMPARE(result->body, QByteArray("a"));
    }
    QCOMPARE(backend.openConnections(), 1);
    QCOMPARE(backend.lastRequest("POST", "/a").body.size(), 10 * 1024);
}

void tst_TestBackend::heldExchangeWaitsForTheTestsAnswer()
{
    TestBackend backend;
    backend.route("POST", "/held", ScriptedReply::held());
    // With nothing held there is nothing to answer, and the call returns false. The last line
    // checks the same once the exchange is over.
    QVERIFY(!backend.answerHeld(ScriptedReply::empty(200)));

    BackendHTTP http;
    // The task is kept and not awaited yet, because the reply comes from this same test: waiting
    // here would block before answerHeld() is reached. Once heldCount() is 1, the request and its
    // body have been recorded.
    auto sending = http.send(HttpRequest::post(backend.url("/held"), "body", "text/plain"));
    QTRY_COMPARE(backend.heldCount(), 1);
    QCOMPARE(backend.lastRequest("POST", "/held").body, QByteArray("body"));
    QVERIFY(backend.answerHeld(ScriptedReply::text(201, "late")));
    const HttpResult result = QCoro::waitFor(sending);
    QVERIFY(result);
    QCOMPARE(result->status, 201);
    QCOMPARE(result->body, QByteArray("late"));
    QCOMPARE(backend.heldCount(), 0);
    QVERIFY(!backend.answerHeld(ScriptedReply::empty(200)));
}

void tst_TestBackend::installsItselfAsTheBackend()
{
    // The fixture has to put the variable back when it goes out of scope, otherwise later code
    // would be pointed at a server that is gone. qgetenv() gives an empty array for an unset
    // variable, so unset and empty compare equal here.
    const QByteArray before = qgetenv("QUORVIK_BACKEND_URL");
    {
        TestBackend backend;
        backend.installAsBackend();
        QCOMPARE(AppConstants::transcribeEndpoint(), backend.url("/functions/v1/transcribe"));
        QCOMPARE(AppConstants::authBaseURL(), backend.url("/auth/v1"));
        QCOMPARE(AppConstants::liveTranscribeEndpoint(), backend.liveURL());
    }
    QCOMPARE(qgetenv("QUORVIK_BACKEND_URL"), before);
}

void tst_TestBackend::liveSocketRecordsAndAnswersFrames()
{
    TestBackend backend;
    backend.replyToLiveType(QStringLiteral("prepare"), { QStringLiteral(R"({"type":"prepared"})") });

    QWebSocket client;
    QStringList received;
    // Connected before open(), so that no frame can arrive unnoticed.
    connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString& text) { received << text; });
    QUrl url = backend.liveURL();
    url.setQuery(QStringLiteral("long_window=1&vocab=gene%20therapy&vocab=zettelkasten"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer live-token");
    client.open(request);
    QVERIFY(backend.waitForLiveConnections(1));
    // The backend may count the connection before the client has finished its handshake, so both
    // sides are waited for.
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);

    const RecordedRequest upgrade = backend.liveUpgradeRequest();
    QCOMPARE(upgrade.path, QStringLiteral("/transcribe-stream"));
    // FullyDecoded turns %20 back into a space, and the repeated vocab items keep their order.
    QCOMPARE(upgrade.query().allQueryItemValues(QStringLiteral("vocab"), QUrl::FullyDecoded),
        QStringList({ QStringLiteral("gene therapy"), QStringLiteral("zettelkasten") }));
    QCOMPARE(upgrade.header("Authorization"), QByteArray("Bearer live-token"));

    client.sendTextMessage(QStringLiteral(R"({"type":"prepare"})"));
    // The length is given because the second byte is zero and would end the literal after one
    // byte.
    const QByteArray pcm("\x01\x00\xff\x7f", 4);
    client.sendBinaryMessage(pcm);
    QVERIFY(backend.waitForLiveFrames(2));
    QTRY_COMPARE(received, QStringList({ QStringLiteral(R"({"type":"prepared"})") }));

    const auto frames = backend.liveFrames();
    QCOMPARE(frames[0].type(), QStringLiteral("prepare"));
    QVERIFY(frames[1].binary);
    QCOMPARE(frames[1].data, pcm);

    backend.sendLiveJson(
        { { QStringLiteral("type"), QStringLiteral("final") }, { QStringLiteral("text"), QStringLiteral("hi") } });
    QTRY_COMPARE(received.size(), 2);
    // QJsonObject keeps its keys sorted, so text comes before type although it was given second.
    QCOMPARE(received[1], QStringLiteral(R"({"text":"hi","type":"final"})"));

    // Plain HTTP keeps working beside the socket.
    BackendHTTP http;
    QCOMPARE(get(http, backend.url("/x"))->status, 404);
}

void tst_TestBackend::liveSocketCanBeClosedOrDropped()
{
    TestBackend backend;
    QWebSocket first;
    first.open(backend.liveURL());
    QVERIFY(backend.waitForLiveConnections(1));
    QTRY_COMPARE(first.state(), QAbstractSocket::ConnectedState);
    backend.closeLive(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("expired"));
    QTRY_COMPARE(first.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(first.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    QWebSocket second;
    second.open(backend.liveURL());
    // Closed connections still count, so the second socket brings the number to 2 and has index 1.
    QVERIFY(backend.waitForLiveConnections(2));
    QTRY_COMPARE(second.state(), QAbstractSocket::ConnectedState);
    backend.dropLive(1);
    QTRY_COMPARE(second.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!backend.isLiveConnected(1));
}

void tst_TestBackend::liveUpgradeCanBeRefused()
{
    TestBackend backend;
    backend.refuseLiveUpgrade(401, R"({"error":"unauthorized"})");
    QWebSocket client;
    // QWebSocket has both a getter and a signal called error, so the overload must be named.
    QSignalSpy errors(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    client.open(backend.liveURL());
    QTRY_VERIFY(!errors.isEmpty());
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    // A refused upgrade makes no live connection, yet its GET is recorded with its headers like a
    // plain request.
    QCOMPARE(backend.liveConnectionCount(), 0);
    QCOMPARE(backend.requests("GET", "/transcribe-stream").size(), 1);
    QVERIFY(backend.lastRequest("GET", "/transcribe-stream").header("Upgrade").toLower().contains("websocket"));
}

QUORVIK_TEST_GUILESS_MAIN(tst_TestBackend)

} // namespace TestBackendTests

#include "tst_TestBackend.moc"
