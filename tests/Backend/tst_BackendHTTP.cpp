/*
 * Sends real requests over loopback to scripted servers and checks both ends: the result the
 * client reports and the requests the server recorded. The usual path is to script routes on a
 * TestBackend, build an HttpRequest, send it through a BackendHTTP and wait for the coroutine to
 * finish. The contract under test is that a complete reply of whatever status is a value, while a
 * refused, lost, timed-out or cancelled request is an error with a NetworkError code. Downloads
 * pass their body through a sink instead of the result. The multipart and form encoders are
 * compared byte for byte, mostly without a network.
 */
#include "Backend/BackendHTTP.h"
#include "Backend/FormEncoding.h"
#include "Backend/MultipartBody.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace BackendHTTPTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// Turns the coroutine into a blocking call: waitFor spins an event loop until the task completes,
// so timers and sockets keep working meanwhile. Tests that must act while a request is in flight
// call send() directly and wait later.
HttpResult run(BackendHTTP& http, HttpRequest request, HttpCancellation cancellation = {})
{
    return QCoro::waitFor(http.send(std::move(request), std::move(cancellation)));
}

// The failure must be ours: the right code, our text, and nothing of the address.
void verifyFailure(const HttpResult& result, int code)
{
    // This check has to come first: error() may be read only when there is no value, and QVERIFY2
    // returns from the helper if there is one. It returns from the helper alone, so the calling
    // test still runs its next line. The status is shown as the failure message.
    QVERIFY2(!result.has_value(), result ? QByteArray::number(result->status).constData() : "");
    QCOMPARE(result.error().code, code);
    QCOMPARE(result.error().description, NetworkError::describe(code));
    QVERIFY(!result.error().description.contains(u"127.0.0.1"));
}

// Nothing more reached `backend` than the `earlier` requests it has: one more sent
// through the same session afterwards is the next one it records. A request that
// should not have gone out would have been sent first, so this proves by order what
// waiting a while could not.
void verifyNothingMoreReached(BackendHTTP& http, TestBackend& backend, int earlier = 0)
{
    backend.route("GET", "/afterwards", ScriptedReply::text(200, "after"));
    const HttpResult after = run(http, HttpRequest::get(backend.url("/afterwards")));
    QVERIFY(after.has_value());
    QCOMPARE(after->status, 200);
    const QList<RecordedRequest> requests = backend.requests();
    // With `earlier` at 0 the backend must hold exactly one record, the one just sent. A stray
    // request would make it two.
    QCOMPARE(requests.size(), earlier + 1);
    QCOMPARE(requests.last().path, QStringLiteral("/afterwards"));
}

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no fields: tests build their own backends and sessions, so
// none depends on what another left behind. A new test needs its declaration here as well as its
// body below.
class tst_BackendHTTP : public QObject {
    Q_OBJECT

private slots:
    void statusesAreAnswers_data();
    void statusesAreAnswers();
    void sendsTheRequestAsBuilt();
    void refusesAddressesBeforeSending_data();
    void refusesAddressesBeforeSending();
    void refusesHeadersThatWouldSplitLines_data();
    void refusesHeadersThatWouldSplitLines();

    void closedPortCannotConnect();
    void unknownHostIsNotFound();
    void droppedConnectionIsLost_data();
    void droppedConnectionIsLost();
    void bodyCutShortIsLostNotAnswered();
    void stallPastTheTimeoutTimesOut();
    void idleTimeoutStartsOverWithEachByte();
    void resourceTimeoutLimitsTheWholeTransfer();
    void tlsFailureIsSecureConnectionFailed();
    void cancelEndsARequestInFlight();
    void cancelledBeforeSendingSendsNothing();
    void cancelAllAndDestructionEndInFlightRequests();

    void redirectsAreNotFollowedByDefault();
    void followedRedirectKeepsTheTokenOnItsHost();
    void tokenNeverFollowsARedirectToAnotherHost();
    void redirectWithoutCredentialsMayChangeHost();
    void seeOtherTurnsAPostIntoAGet();

    void downloadPoursTheBodyIntoTheSink();
    void downloadKeepsAFollowedRedirectsBodyOut();
    void downloadEndsWhenTheSinkSaysSo();
    void downloadCutShortKeepsWhatArrived();

    void multipartBodyIsByteExact();
    void multipartQuotesNamesSafely();
    void multipartBytesArriveUnchanged();
    void formEncodingEscapesReservedCharacters_data();
    void formEncodingEscapesReservedCharacters();
};

void tst_BackendHTTP::statusesAreAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("200") << 200 << QByteArray(R"({"ok":true})");
    QTest::newRow("201") << 201 << QByteArray("created");
    // HTTP allows no body on a 204 or a 304, so these rows expect an empty one. The other rows
    // expect their text back even when the status is an error.
    QTest::newRow("204") << 204 << QByteArray();
    QTest::newRow("302 not followed") << 302 << QByteArray("moved");
    QTest::newRow("304") << 304 << QByteArray();
    QTest::newRow("400") << 400 << QByteArray(R"({"error":"bad"})");
    QTest::newRow("401") << 401 << QByteArray("expired");
    QTest::newRow("402") << 402 << QByteArray("limit");
    QTest::newRow("404") << 404 << QByteArray("missing");
    QTest::newRow("500") << 500 << QByteArray("boom");
    QTest::newRow("502") << 502 << QByteArray(R"({"error":"all providers failed"})");
    QTest::newRow("503") << 503 << QByteArray();
    QTest::newRow("407") << 407 << QByteArray("proxy");
    QTest::newRow("401 with a challenge") << 401 << QByteArray("sign in");
}

void tst_BackendHTTP::statusesAreAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    TestBackend backend;
    ScriptedReply reply = ScriptedReply::text(status, body).withHeader("X-Request-Id", "abc");
    // The headers make these statuses tempting to act on: a Location invites a second request, a
    // challenge invites a login. The client must do neither and hand the reply over as it came.
    if (status == 302)
        reply.withHeader("Location", "/elsewhere");
    if (status == 407)
        reply.withHeader("Proxy-Authenticate", "Basic realm=\"x\"");
    if (status == 401)
        reply.withHeader("WWW-Authenticate", "Basic realm=\"x\"");
    backend.route("POST", "/functions/v1/cleanup", reply);
    // Exists so that a followed redirect would show itself: the result would be 200 "followed"
    // instead of 302 "moved".
    backend.route("GET", "/elsewhere", ScriptedReply::text(200, "followed"));

    BackendHTTP http;
    const HttpResult result
        = run(http, HttpRequest::post(backend.url("/functions/v1/cleanup"), "{}", "application/json"));
    QVERIFY(result.has_value());
    QCOMPARE(result->status, status);
    QCOMPARE(result->body, (status == 204 || status == 304) ? QByteArray() : body);
    // Sent as X-Request-Id and looked up in lower case, so header lookup has to ignore case.
    QCOMPARE(result->header("x-request-id"), QByteArray("abc"));
    // One record means that no redirect was followed and nothing was resent after a 401, 407 or
    // 5xx.
    QCOMPARE(backend.requests().size(), 1);
}

void tst_BackendHTTP::sendsTheRequestAsBuilt()
{
    TestBackend backend;
    backend.route("POST", "/rest/v1/vocabulary_terms", ScriptedReply::empty(201));
    static const char raw[] = "{\"term\":\"Kubernetes\"}\r\n\0tail";
    // The length is given because the text holds a NUL: 28 bytes in all, sizeof's 29 less the
    // terminator. Built from the pointer alone, the array would end after the 23 bytes before the
    // NUL and the test would no longer cover binary bodies.
    const QByteArray body(raw, sizeof raw - 1);

    BackendHTTP http;
    HttpRequest request = HttpRequest::post(
        backend.url("/rest/v1/vocabulary_terms?on_conflict=id&select=a%2Bb"), body, "application/json");
    // The result of the chain is dropped, so these calls have to change `request` itself and not
    // return an altered copy.
    request.withBearerToken(QStringLiteral("tok-123"))
        .withHeader("apikey", "anon")
        .withHeader("Prefer", "return=minimal");
    QVERIFY(run(http, request).has_value());

    const RecordedRequest got = backend.lastRequest("POST", "/rest/v1/vocabulary_terms");
    QCOMPARE(got.body, body);
    // The escape must travel as written. If %2B were decoded to a bare plus on the way, a server
    // that reads plus as a space would see "a b" instead of "a+b".
    QCOMPARE(got.rawQuery, QStringLiteral("on_conflict=id&select=a%2Bb"));
    QCOMPARE(got.queryValue(QStringLiteral("select")), QStringLiteral("a+b"));
    QCOMPARE(got.header("Authorization"), QByteArray("Bearer tok-123"));
    QCOMPARE(got.header("apikey"), QByteArray("anon"));
    QCOMPARE(got.header("Prefer"), QByteArray("return=minimal"));
    QCOMPARE(got.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(got.header("Content-Length"), QByteArray::number(body.size()));

    // A bodiless POST gets no invented Content-Type, and OPTIONS goes out as it is.
    backend.route("POST", "/bare", ScriptedReply::empty(200));
    backend.route("OPTIONS", "/functions/v1/transcribe", ScriptedReply::empty(405));
    QVERIFY(run(http, HttpRequest::make("POST", backend.url("/bare"))).has_value());
    QVERIFY(!backend.lastRequest("POST", "/bare").headers.contains("Content-Type"));
    const HttpResult options = run(http, HttpRequest::make("OPTIONS", backend.url("/functions/v1/transcribe")));
    QVERIFY(options.has_value());
    // A 405 is still an answer: the status says nothing about whether the exchange itself worked.
    QCOMPARE(options->status, 405);
    QCOMPARE(backend.requests("OPTIONS", "/functions/v1/transcribe").size(), 1);
    // The same session sent a bearer token earlier in this test. Headers belong to one request and
    // must not leak into the next.
    QVERIFY(!backend.lastRequest("OPTIONS", "/functions/v1/transcribe").headers.contains("Authorization"));
}

void tst_BackendHTTP::refusesAddressesBeforeSending_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("code");
    // The casts to int are needed: Qt Test wants a row's value to have exactly the type its column
    // was added with, and the enumerator is not an int.
    QTest::newRow("http to a remote host")
        << QUrl("http://backend.example.com/functions/v1/ask") << int(NetworkError::SecureConnectionRequired);
    // A private network address gets no exemption from https; loopback is the case that does.
    QTest::newRow("http to a private address")
        << QUrl("http://192.168.1.10/x") << int(NetworkError::SecureConnectionRequired);
    QTest::newRow("empty (an unconfigured endpoint)") << QUrl() << int(NetworkError::UnsupportedURL);
    // The host here is loopback, so it is the scheme alone that gets this address refused.
    QTest::newRow("not http") << QUrl("ftp://127.0.0.1/x") << int(NetworkError::UnsupportedURL);
    QTest::newRow("websocket scheme") << QUrl("wss://backend.example.com/x") << int(NetworkError::UnsupportedURL);
    QTest::newRow("no host") << QUrl("https:///path") << int(NetworkError::UnsupportedURL);
}

void tst_BackendHTTP::refusesAddressesBeforeSending()
{
    QFETCH(QUrl, url);
    QFETCH(int, code);
    BackendHTTP http;
    // No server is set up, so the code has to come from the check made before sending. The token
    // is there because a request carrying credentials is the one that must not leave over a bad
    // address.
    verifyFailure(run(http, HttpRequest::get(url).withBearerToken(QStringLiteral("secret"))), code);
    // The other side of the rule: refusal() gives nothing for an allowed address. Plain http to
    // loopback has to stay allowed, or the tests that talk to a TestBackend could not send at all.
    QVERIFY(!BackendHTTP::refusal(QUrl("http://localhost:1/x")));
    QVERIFY(!BackendHTTP::refusal(QUrl("https://backend.example.com/x")));
}

void tst_BackendHTTP::refusesHeadersThatWouldSplitLines_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    // Written out as it stands, this value would end the Authorization line and start a second
    // header, X-Injected.
    QTest::newRow("line feed in a token") << QByteArray("Authorization") << QByteArray("Bearer a\nX-Injected: 1");
    // A lone carriage return at the very end is refused too, so checking for CR LF pairs or
    // trimming would not be enough.
    QTest::newRow("carriage return") << QByteArray("apikey") << QByteArray("anon\r");
    // The explicit length 5 keeps the NUL and the two letters after it. Without it the value would
    // be a harmless "an" and the row would test nothing.
    QTest::newRow("NUL") << QByteArray("apikey") << QByteArray("an\0on", 5);
    QTest::newRow("line break in a name") << QByteArray("X-A\r\nX-Injected") << QByteArray("1");
}

// A header with a line break or NUL (a token from the keychain or from a reply, say)
// would add header lines of its own: the request is refused before anything is sent.
void tst_BackendHTTP::refusesHeadersThatWouldSplitLines()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    TestBackend backend;
    backend.route("GET", "/auth/v1/user", ScriptedReply::text(200, "{}"));
    BackendHTTP http;
    verifyFailure(run(http, HttpRequest::get(backend.url("/auth/v1/user")).withHeader(name, value)),
        NetworkError::InvalidRequest);
    // The route exists and would answer 200, so zero records shows that the request was stopped on
    // this side.
    QCOMPARE(backend.requests().size(), 0);
}

void tst_BackendHTTP::closedPortCannotConnect()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. Closing the server again leaves a port number that
    // was valid a moment ago and now has no listener, so the connection is refused at once instead
    // of timing out.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    server.close();
    BackendHTTP http;
    verifyFailure(run(http, HttpRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)))),
        NetworkError::CannotConnectToHost);
}

void tst_BackendHTTP::unknownHostIsNotFound()
{
    // ".invalid" never resolves.
    BackendHTTP http;
    // The address is https on purpose: plain http to a host that is not loopback would be refused
    // as SecureConnectionRequired before any name lookup. The 10 s time-out keeps a slow resolver
    // from holding up the run for long.
    verifyFailure(run(http, HttpRequest::get(QUrl("https://quorvik-test.invalid/functions/v1/usage")).withTimeout(10s)),
        NetworkError::CannotFindHost);
}

void tst_BackendHTTP::droppedConnectionIsLost_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    // Covers methods that HTTP defines as idempotent (GET, DELETE) and ones that it does not
    // (POST, PATCH), since a network library may treat the two differently when a connection
    // drops.
    QTest::newRow("GET") << QByteArray("GET") << QByteArray();
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("{}");
    QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray("{}");
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray();
}

void tst_BackendHTTP::droppedConnectionIsLost()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    TestBackend backend;
    backend.route(method, "/auth/v1/user", ScriptedReply::drop());
    BackendHTTP http;
    // Starts from a GET and overwrites the method and body, so that the rows share one code path
    // whatever the method.
    HttpRequest request = HttpRequest::get(backend.url("/auth/v1/user"));
    request.method = method;
    request.body = body;
    verifyFailure(run(http, request), NetworkError::NetworkConnectionLost);
    // Qt never sends it again on its own (it would have, before reporting the loss):
    // only a client's retry rule resends.
    QCOMPARE(backend.requests(method, "/auth/v1/user").size(), 1);
}

void tst_BackendHTTP::bodyCutShortIsLostNotAnswered()
{
    TestBackend backend;
    // The status line and headers arrive intact and only the body stops early. The 200 must not be
    // reported, or a caller would parse half a JSON document as a good answer.
    backend.route("GET", "/functions/v1/usage", ScriptedReply::dropMidBody(200, R"({"usage":{"words":12345}})"));
    BackendHTTP http;
    verifyFailure(run(http, HttpRequest::get(backend.url("/functions/v1/usage"))), NetworkError::NetworkConnectionLost);
}

void tst_BackendHTTP::stallPastTheTimeoutTimesOut()
{
    TestBackend backend;
    // The reply never completes, so the 150 ms time-out is what has to end this request.
    backend.route("POST", "/functions/v1/ask", ScriptedReply::stall());
    BackendHTTP http;
    verifyFailure(
        run(http, HttpRequest::post(backend.url("/functions/v1/ask"), "{}", "application/json").withTimeout(150ms)),
        NetworkError::TimedOut);
    // The layer closed its side: the backend sees the connection go.
    QTRY_COMPARE(backend.openConnections(), 0);
}

void tst_BackendHTTP::idleTimeoutStartsOverWithEachByte()
{
    TestBackend backend;
    const QByteArray body(1000, 'x');
    // Pieces of 100 bytes with nine gaps of 50 ms make about 450 ms in total, well past 300 ms,
    // while a single gap stays far below it. Changing one of these numbers can make the test pass
    // for the wrong reason.
    backend.route("GET", "/slow", ScriptedReply::text(200, body).trickled(10, 50ms));
    BackendHTTP http;
    // 10 pieces 50 ms apart take longer than the 300 ms time-out, which only counts silence.
    const HttpResult result = run(http, HttpRequest::get(backend.url("/slow")).withTimeout(300ms));
    QVERIFY(result.has_value());
    QCOMPARE(result->body, body);
}

void tst_BackendHTTP::resourceTimeoutLimitsTheWholeTransfer()
{
    TestBackend backend;
    backend.route("GET", "/slow", ScriptedReply::text(200, QByteArray(1000, 'x')).trickled(10, 50ms));
    // The constructor's limit covers the whole transfer and, unlike the request's own time-out, is
    // not reset by arriving data. The reply needs about 450 ms, so 200 ms cuts it off; the 5 s
    // idle limit below cannot be the cause because data comes every 50 ms.
    BackendHTTP http(200ms);
    verifyFailure(run(http, HttpRequest::get(backend.url("/slow")).withTimeout(5s)), NetworkError::TimedOut);
    QCOMPARE(http.resourceTimeout(), std::optional(std::chrono::milliseconds(200)));
}

void tst_BackendHTTP::tlsFailureIsSecureConnectionFailed()
{
    // A server that speaks plain HTTP where TLS is expected: the handshake fails and
    // the layer must not carry on regardless.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, &server, [&server] {
        // One signal may stand for several waiting connections, so the loop takes them until
        // nextPendingConnection() returns null. The reply is written without waiting for the
        // client, which then reads plain text where it expects a TLS handshake.
        while (QTcpSocket* socket = server.nextPendingConnection())
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    BackendHTTP http;
    verifyFailure(
        run(http,
            HttpRequest::get(QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(server.serverPort()))).withTimeout(5s)),
        NetworkError::SecureConnectionFailed);
}

void tst_BackendHTTP::cancelEndsARequestInFlight()
{
    TestBackend backend;
    backend.route("POST", "/functions/v1/transcribe", ScriptedReply::stall());
    BackendHTTP http;
    HttpCancellation cancellation;
    // The task is kept, not awaited, and must already be running: waitForRequests(1) needs the
    // request to arrive before anything waits on the task. Cancelling earlier would test the
    // not-yet-sent case instead, which has its own test below.
    auto task
        = http.send(HttpRequest::post(backend.url("/functions/v1/transcribe"), "audio", "audio/mp4"), cancellation);
    QVERIFY(backend.waitForRequests(1));
    cancellation.cancel();
    verifyFailure(QCoro::waitFor(task), NetworkError::Cancelled);
    // Cancelling must also close the connection and not just settle the task. The close reaches
    // the backend a little later, hence the retrying compare.
    QTRY_COMPARE(backend.openConnections(), 0);
}

void tst_BackendHTTP::cancelledBeforeSendingSendsNothing()
{
    TestBackend backend;
    BackendHTTP http;
    HttpCancellation cancellation;
    cancellation.cancel();
    // The cancellation was triggered before the request existed, so send() has to look at its
    // state at the start and not only react to a later signal.
    verifyFailure(run(http, HttpRequest::get(backend.url("/x")), cancellation), NetworkError::Cancelled);
    verifyNothingMoreReached(http, backend);
}

void tst_BackendHTTP::cancelAllAndDestructionEndInFlightRequests()
{
    TestBackend backend;
    backend.route("GET", "/stall", ScriptedReply::stall());
    backend.route("GET", "/ok", ScriptedReply::text(200, "ok"));

    BackendHTTP http;
    auto first = http.send(HttpRequest::get(backend.url("/stall")));
    auto second = http.send(HttpRequest::get(backend.url("/stall")));
    // Both requests must have arrived before cancelAll(), so that it is shown to end more than
    // one.
    QVERIFY(backend.waitForRequests(2));
    http.cancelAll();
    verifyFailure(QCoro::waitFor(first), NetworkError::Cancelled);
    verifyFailure(QCoro::waitFor(second), NetworkError::Cancelled);
    // The session is still usable afterwards.
    QVERIFY(run(http, HttpRequest::get(backend.url("/ok"))).has_value());

    auto session = std::make_unique<BackendHTTP>(30s);
    auto orphan = session->send(HttpRequest::get(backend.url("/stall")));
    // The backend counts everything so far: two stalled, one to /ok and this one make 4.
    QVERIFY(backend.waitForRequests(4));
    // The task outlives the session that started it. Destroying the session has to finish the
    // pending request as Cancelled; a coroutine left suspended would make the wait below hang, and
    // one resumed later would touch a dead object.
    session.reset();
    verifyFailure(QCoro::waitFor(orphan), NetworkError::Cancelled);
}

void tst_BackendHTTP::redirectsAreNotFollowedByDefault()
{
    TestBackend backend;
    TestBackend other;
    backend.route("GET", "/user", ScriptedReply::redirect(302, other.url("/steal").toEncoded()));
    BackendHTTP http;
    const HttpResult result
        = run(http, HttpRequest::get(backend.url("/user")).withBearerToken(QStringLiteral("tok-123")));
    QVERIFY(result.has_value());
    QCOMPARE(result->status, 302);
    QCOMPARE(result->header("Location"), other.url("/steal").toEncoded());
    // A followed redirect would have left a /steal record on the second backend, token included,
    // before the probe.
    verifyNothingMoreReached(http, other);
}

void tst_BackendHTTP::followedRedirectKeepsTheTokenOnItsHost()
{
    TestBackend backend;
    // The Location is relative, so the client has to resolve it against the address just
    // requested. Host and port stay the same, which is why the token may go along.
    backend.route("GET", "/old", ScriptedReply::redirect(307, "/new?x=1"));
    backend.route("GET", "/new", ScriptedReply::text(200, "here"));
    BackendHTTP http;
    const HttpResult result = run(
        http, HttpRequest::get(backend.url("/old")).withBearerToken(QStringLiteral("tok-123")).withRedirectsFollowed());
    QVERIFY(result.has_value());
    QCOMPARE(result->status, 200);
    QCOMPARE(result->body, QByteArray("here"));
    // The result carries the address that answered last, not the one asked for, with the query
    // from the Location.
    QCOMPARE(result->url, backend.url("/new?x=1"));
    QCOMPARE(backend.lastRequest("GET", "/new").header("Authorization"), QByteArray("Bearer tok-123"));
}

void tst_BackendHTTP::tokenNeverFollowsARedirectToAnotherHost()
{
    TestBackend backend;
    TestBackend other;
    other.route("GET", "/steal", ScriptedReply::text(200, "thanks"));
    // "localhost" is another host name than "127.0.0.1", though both are loopback.
    QUrl elsewhere = other.url("/steal");
    elsewhere.setHost(QStringLiteral("localhost"));
    backend.route("GET", "/bearer", ScriptedReply::redirect(302, elsewhere.toEncoded()));
    // A 308 here and a 302 above: the rule about credentials does not depend on which redirect
    // status is used.
    backend.route("GET", "/apikey", ScriptedReply::redirect(308, elsewhere.toEncoded()));

    BackendHTTP http;
    const HttpResult bearer = run(http,
        HttpRequest::get(backend.url("/bearer")).withBearerToken(QStringLiteral("tok-123")).withRedirectsFollowed());
    QVERIFY(bearer.has_value());
    // A redirect that may not be followed is no error. The caller gets the redirect reply itself,
    // just as if following had not been asked for.
    QCOMPARE(bearer->status, 302);
    // An apikey header counts as a credential too, so checking for Authorization alone would let
    // this one through.
    const HttpResult apikey
        = run(http, HttpRequest::get(backend.url("/apikey")).withHeader("apikey", "anon").withRedirectsFollowed());
    QVERIFY(apikey.has_value());
    QCOMPARE(apikey->status, 308);
    verifyNothingMoreReached(http, other);
}

void tst_BackendHTTP::redirectWithoutCredentialsMayChangeHost()
{
    TestBackend backend;
    TestBackend cdn;
    cdn.route("GET", "/model.bin", ScriptedReply::text(200, "weights", "application/octet-stream"));
    backend.route("GET", "/download", ScriptedReply::redirect(302, cdn.url("/model.bin").toEncoded()));
    BackendHTTP http;
    const HttpResult result = run(http, HttpRequest::get(backend.url("/download")).withRedirectsFollowed());
    QVERIFY(result.has_value());
    QCOMPARE(result->body, QByteArray("weights"));
    QCOMPARE(cdn.requests().size(), 1);

    // Never to a plain-http host that is not loopback, even without credentials.
    backend.route("GET", "/insecure", ScriptedReply::redirect(302, "http://downloads.example.com/model.bin"));
    const HttpResult insecure = run(http, HttpRequest::get(backend.url("/insecure")).withRedirectsFollowed());
    QVERIFY(insecure.has_value());
    // The permission to follow does not override the address rule that first requests obey; the
    // 302 comes back as the answer.
    QCOMPARE(insecure->status, 302);
}

void tst_BackendHTTP::seeOtherTurnsAPostIntoAGet()
{
    TestBackend backend;
    // A 303 says to fetch the result with GET. The form body and its Content-Type must go with the
    // POST, since a GET that still announced a form would describe a body it does not have.
    backend.route("POST", "/submit", ScriptedReply::redirect(303, "/result"));
    backend.route("GET", "/result", ScriptedReply::text(200, "done"));
    BackendHTTP http;
    const HttpResult result = run(http,
        HttpRequest::post(backend.url("/submit"), "a=1", "application/x-www-form-urlencoded").withRedirectsFollowed());
    QVERIFY(result.has_value());
    QCOMPARE(result->body, QByteArray("done"));
    const RecordedRequest get = backend.lastRequest("GET", "/result");
    QVERIFY(get.body.isEmpty());
    QVERIFY(!get.headers.contains("Content-Type"));
}

void tst_BackendHTTP::multipartBodyIsByteExact()
{
    // A fixed boundary lets the expected bytes be written out in full below.
    MultipartBody body("Boundary-0F2D");
    // These six bytes (NUL, 1, CR, LF and two dashes) look like the framing itself, so they show
    // that content is copied by length and neither escaped nor cut at the NUL.
    body.addFile("audio", "audio.m4a", "audio/mp4", QByteArray("\x00\x01\r\n--", 6)).addField("duration_ms", "1500");
    body.addField("filler_words", R"(["um","uh"])");
    const QByteArray expected = QByteArray("--Boundary-0F2D\r\n"
                                           "Content-Disposition: form-data; name=\"audio\"; filename=\"audio.m4a\"\r\n"
                                           "Content-Type: audio/mp4\r\n"
                                           "\r\n")
        + QByteArray("\x00\x01\r\n--", 6)
        + "\r\n"
          "--Boundary-0F2D\r\n"
          "Content-Disposition: form-data; name=\"duration_ms\"\r\n"
          "\r\n"
          "1500\r\n"
          "--Boundary-0F2D\r\n"
          "Content-Disposition: form-data; name=\"filler_words\"\r\n"
          "\r\n"
          "[\"um\",\"uh\"]\r\n"
          "--Boundary-0F2D--\r\n";
    QCOMPARE(body.finished(), expected);
    QCOMPARE(body.contentType(), QByteArray("multipart/form-data; boundary=Boundary-0F2D"));
    // A body without parts is just the closing delimiter.
    QCOMPARE(MultipartBody("B").finished(), QByteArray("--B--\r\n"));

    const QByteArray boundary = MultipartBody::makeBoundary();
    QVERIFY(boundary.startsWith("Boundary-"));
    // "Boundary-" is 9 characters long. The 36 that follow are 32 hex digits and 4 hyphens, so a
    // UUID in braces, at 38, would fail.
    const QByteArray uuid = boundary.mid(9);
    QCOMPARE(uuid.size(), 36);
    QCOMPARE(uuid, uuid.toUpper());
    QVERIFY(boundary != MultipartBody::makeBoundary());
}

void tst_BackendHTTP::multipartQuotesNamesSafely()
{
    MultipartBody body("B");
    // A raw quote would end the name early and a raw line break would start a new part header.
    // Both are percent-escaped: the quote becomes %22 and CR LF becomes %0D%0A.
    body.addFile("a\"b", "x\r\nContent-Type: text/html\".txt", "text/plain", "z");
    const QByteArray bytes = body.finished();
    QVERIFY(bytes.contains("name=\"a%22b\"; filename=\"x%0D%0AContent-Type: text/html%22.txt\"\r\n"));
    // The one match is the part's own header. Were the file name written raw, its line break would
    // produce a second.
    QCOMPARE(bytes.count("\r\nContent-Type: "), 1);
}

void tst_BackendHTTP::multipartBytesArriveUnchanged()
{
    TestBackend backend;
    backend.route("POST", "/functions/v1/transcribe", ScriptedReply::json(200, QByteArray("{}")));
    // 256 KiB is large enough that the body need not travel in one piece. Since 7919 is odd, the
    // pattern below runs through all 256 byte values in every 256 bytes, so NULs and line breaks
    // are included.
    QByteArray audio(256 * 1024, '\0');
    for (qsizetype i = 0; i < audio.size(); ++i)
        audio[i] = char((i * 7919) & 0xff);
    MultipartBody body(MultipartBody::makeBoundary());
    body.addFile("audio", "audio.wav", "audio/wav", audio).addField("cleanup", "1");

    BackendHTTP http;
    QVERIFY(run(http, HttpRequest::post(backend.url("/functions/v1/transcribe"), body.finished(), body.contentType()))
                .has_value());
    const RecordedRequest got = backend.lastRequest("POST", "/functions/v1/transcribe");
    QCOMPARE(got.header("Content-Type"), body.contentType());
    // finished() was already called for the request, so it must be repeatable: a second call gives
    // the same bytes and does not add another closing delimiter.
    QVERIFY(got.body == body.finished());
}

void tst_BackendHTTP::formEncodingEscapesReservedCharacters_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");
    // Form decoders read a bare plus as a space, so it has to be escaped. The space itself becomes
    // %20, as the next row shows.
    QTest::newRow("plus") << QStringLiteral("a+b") << QByteArray("a%2Bb");
    QTest::newRow("ampersand, equals, space") << QStringLiteral("x&y=z w") << QByteArray("x%26y%3Dz%20w");
    QTest::newRow("unreserved kept") << QStringLiteral("AZaz09-._~") << QByteArray("AZaz09-._~");
    // These stay as they are although several are reserved in URLs. The set is narrower than full
    // escaping, so swapping in a stricter encoder would change what is sent.
    QTest::newRow("query characters kept")
        << QStringLiteral("http://h/p?q@x!$'()*,;") << QByteArray("http://h/p?q@x!$'()*,;");
    QTest::newRow("percent, hash, brackets") << QStringLiteral("%#[]") << QByteArray("%25%23%5B%5D");
    // Escaping works on UTF-8 bytes, not characters: é is U+00E9, two bytes, and so gives two
    // escapes.
    QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("é") << QByteArray("%C3%A9");
    QTest::newRow("empty") << QString() << QByteArray();
}

void tst_BackendHTTP::formEncodingEscapesReservedCharacters()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    QCOMPARE(FormEncoding::encodeComponent(value), encoded);
    // Pairs keep the order given: z_last stays ahead of code, which sorting would reverse. For the
    // "plus" row the whole is z_last=1&code=a%2Bb.
    QCOMPARE(
        FormEncoding::encode({ { QStringLiteral("z_last"), QStringLiteral("1") }, { QStringLiteral("code"), value } }),
        "z_last=1&code=" + encoded);
}

namespace {

// Records what a download hands to its sink: the reply heads, the joined body and the number of
// pieces it came in.
struct Collected {
    QList<HttpAnswer> heads;
    QByteArray body;
    int pieces = 0;
    // The callbacks hold `this`, so the object must stay in place until the download has ended.
    // Returning true asks for more; a false ends the transfer.
    HttpBodySink sink()
    {
        return { [this](const HttpAnswer& head) {
                    heads.append(head);
                    return true;
                },
            [this](const QByteArray& piece) {
                body += piece;
                ++pieces;
                return true;
            } };
    }
};

} // namespace

void tst_BackendHTTP::downloadPoursTheBodyIntoTheSink()
{
    TestBackend backend;
    // 3 MiB and 17 bytes, so the size is no multiple of a likely buffer size and a lost or
    // repeated tail would show.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 31);
    backend.route("GET", "/big",
        ScriptedReply::text(200, big, "application/octet-stream").trickled(4, std::chrono::milliseconds(5)));
    BackendHTTP http;
    Collected collected;
    const HttpResult result = QCoro::waitFor(http.download(HttpRequest::get(backend.url("/big")), collected.sink()));
    QVERIFY(result.has_value());
    QCOMPARE(result->status, 200);
    // The bytes went to the sink, so the result holds none; keeping a second copy would defeat the
    // purpose for large files.
    QVERIFY(result->body.isEmpty());
    QCOMPARE(collected.heads.size(), 1);
    QCOMPARE(collected.heads[0].status, 200);
    QCOMPARE(collected.heads[0].header("Content-Length"), QByteArray::number(big.size()));
    QVERIFY(collected.body == big);
    // More than one piece shows that the data was passed on as it came and not collected first.
    QVERIFY(collected.pieces > 1);
}

void tst_BackendHTTP::downloadKeepsAFollowedRedirectsBodyOut()
{
    TestBackend backend;
    backend.route("GET", "/old", ScriptedReply::redirect(302, "/new"));
    backend.route("GET", "/new", ScriptedReply::text(200, "payload"));
    BackendHTTP http;
    Collected collected;
    const HttpResult result = QCoro::waitFor(
        http.download(HttpRequest::get(backend.url("/old")).withRedirectsFollowed(), collected.sink()));
    QVERIFY(result.has_value());
    // The sink hears about the final reply only. A head for the 302 would make a caller open its
    // file, or judge the status, too early.
    QCOMPARE(collected.heads.size(), 1);
    QCOMPARE(collected.heads[0].url, backend.url("/new"));
    QCOMPARE(collected.body, QByteArray("payload"));
}

void tst_BackendHTTP::downloadEndsWhenTheSinkSaysSo()
{
    TestBackend backend;
    backend.route("GET", "/x", ScriptedReply::text(200, QByteArray(1000, 'x')));
    BackendHTTP http;
    // Refuses at the head, before a body byte is accepted, as a caller would on an unwanted status
    // or size. The piece callback would accept, so the head's answer is what ends it.
    HttpBodySink refusing { [](const HttpAnswer&) { return false; }, [](const QByteArray&) { return true; } };
    const HttpResult result = QCoro::waitFor(http.download(HttpRequest::get(backend.url("/x")), refusing));
    QVERIFY(!result);
    // Stopping from the sink gives the same code as a cancelled request, so callers cannot tell
    // the two apart by code.
    QCOMPARE(result.error().code, int(NetworkError::Cancelled));
}

void tst_BackendHTTP::downloadCutShortKeepsWhatArrived()
{
    TestBackend backend;
    backend.route("GET", "/x", ScriptedReply::dropMidBody(200, QByteArray(2000, 'x')));
    BackendHTTP http;
    Collected collected;
    const HttpResult result = QCoro::waitFor(http.download(HttpRequest::get(backend.url("/x")), collected.sink()));
    QVERIFY(!result);
    // The first 1000 of 2000 bytes reach the sink although the result is an error. A caller must
    // therefore treat what it collected as incomplete until the result has a value.
    QCOMPARE(collected.body, QByteArray(1000, 'x'));
}

QUORVIK_TEST_GUILESS_MAIN(tst_BackendHTTP)

} // namespace BackendHTTPTests

#include "tst_BackendHTTP.moc"
