// The browser sign-in's loopback listener and its request parser, spoken to over raw
// sockets.
#include "Account/OAuthLoopbackListener.h"
#include "Account/OAuthLoopbackParser.h"
#include "support/ManualContinuousTimer.h"
#include "support/RawHttpClient.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <vector>

namespace OAuthLoopbackListenerTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// The state that Fixture gives to its listener; a redirect must carry exactly this text to count.
// It holds only letters and digits, so it can stand in a query without escaping.
const QString goodState = QStringLiteral("Zm9yZ2VkLW5vdC1vdXItc3RhdGUtOTg3NjU0MzIxMGFi");

// The query goes in as it is, so a test must escape what it wants escaped. The closing blank line
// marks the end of the head.
QByteArray redirect(const QByteArray& query)
{
    return "GET /oauth/callback?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

QByteArray goodRedirect()
{
    return redirect("code=the-code&state=" + goodState.toUtf8());
}

// The answer is compared as raw bytes, so the order and spelling of the headers matter as much as
// the page. Content-Length comes from the size of the QByteArray, that is bytes and not
// characters.
QByteArray expectedAnswer(const QByteArray& status, const QByteArray& page)
{
    return "HTTP/1.1 " + status
        + "\r\n"
          "Content-Type: text/html; charset=utf-8\r\n"
          "Content-Length: "
        + QByteArray::number(page.size())
        + "\r\n"
          "Cache-Control: no-store\r\n"
          "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; "
          "frame-ancestors 'none'\r\n"
          "Referrer-Policy: no-referrer\r\n"
          "X-Content-Type-Options: nosniff\r\n"
          "Connection: close\r\n"
          "\r\n"
        + page;
}

// A listener on a free port with timers the test fires.
struct Fixture {
    // The listener owns the timers and may destroy them at any time; a QPointer then turns null,
    // so armed() can pass over old entries. Declared before the listener so that it outlives it:
    // members are destroyed in reverse order, and the factory below writes into this vector.
    std::vector<QPointer<ManualContinuousTimer>> timers;
    std::unique_ptr<OAuthLoopbackListener> listener;

    // Port 0 lets the system pick a free port, so tests do not collide; startingTwiceAndAPortInUse
    // passes a port that is already taken.
    explicit Fixture(quint16 port = 0)
    {
        // The factory captures this, so a Fixture has to stay where it was built. It records a
        // watching pointer first and then gives the timer away, since the unique_ptr is empty
        // after the return.
        listener = std::make_unique<OAuthLoopbackListener>(port, goodState, [this] {
            auto timer = std::make_unique<ManualContinuousTimer>();
            timers.emplace_back(timer.get());
            return timer;
        });
    }
    // Meaningful after start(): with port 0 the real number is known only once the socket is
    // bound.
    quint16 port() const { return listener->port(); }

    // The armed timers of one interval (a connection's deadline, or the wait's time-out).
    std::vector<ManualContinuousTimer*> armed(std::chrono::milliseconds interval) const
    {
        // Timers are told apart by their interval alone, so a wait's time-out must differ from
        // readDeadline. The result holds plain pointers: use them before the listener gets a
        // chance to delete its timers.
        std::vector<ManualContinuousTimer*> out;
        for (const auto& t : timers)
            if (t && t->isActive() && t->interval == interval)
                out.push_back(t.data());
        return out;
    }
};

// The three outcomes of the parser. The value is compared only for callback; rows of the other two
// kinds leave it empty.
struct Expected {
    enum Kind { malformed, otherPath, callback } kind = callback;
    OAuthLoopbackCallback value;
};

} // namespace

// The parser rows call parse directly, while the listener tests talk to a real socket. Time never
// has to pass: a test that needs a deadline or a time-out fires the timer by hand, so the 300s
// waits cost nothing. Each listener test builds its own Fixture, because a listener finishes once
// and then keeps that result.
class tst_OAuthLoopbackListener : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<Expected>("expected");
        // Builds a callback row. An item left as nullopt was not delivered, while an empty string
        // was delivered with nothing in it; the comparison keeps the two apart.
        const auto cb
            = [](std::optional<QString> code, std::optional<QString> state, std::optional<QString> error = std::nullopt,
                  std::optional<QString> description = std::nullopt) {
                  return Expected { Expected::callback, { code, state, error, description } };
              };
        const Expected malformed { Expected::malformed, {} };
        const Expected other { Expected::otherPath, {} };
        const std::nullopt_t none = std::nullopt;

        QTest::newRow("code and state") << redirect("code=abc&state=xyz") << cb("abc", "xyz");
        QTest::newRow("HTTP/1.0") << QByteArray("GET /oauth/callback?code=abc&state=xyz HTTP/1.0\r\n\r\n")
                                  << cb("abc", "xyz");
        QTest::newRow("error and description")
            << redirect("error=access_denied&error_description=User%20said%20no&state=s")
            << cb(none, "s", "access_denied", "User said no");
        QTest::newRow("no query") << QByteArray("GET /oauth/callback HTTP/1.1\r\n\r\n") << cb(none, none);
        QTest::newRow("first of a repeated item") << redirect("code=one&code=two") << cb("one", none);
        // The items are split before they are decoded, so the escaped & and = stay inside the
        // code: a%2Bb%26c%3Dd+e gives a+b&c=d+e. A bare plus is not read as a space. %C3%A9 is two
        // UTF-8 bytes that make one character.
        QTest::newRow("percent-escapes decoded, plus kept")
            << redirect("code=a%2Bb%26c%3Dd+e&state=%C3%A9") << cb("a+b&c=d+e", QStringLiteral("\u00e9"));
        // A name without an equals sign counts as absent, but state= is present and empty.
        QTest::newRow("item without a value") << redirect("code&state=") << cb(none, "");
        QTest::newRow("names compared exactly") << redirect("Code=x&STATE=y") << cb(none, none);
        // A run of spaces separates like a single one, so this line still has three pieces.
        QTest::newRow("extra spaces in the request line")
            << QByteArray("GET   /oauth/callback?code=c   HTTP/1.1\r\n\r\n") << cb("c", none);
        QTest::newRow("headers never looked at")
            << QByteArray("GET /oauth/callback?code=c HTTP/1.1\r\nHost: evil\r\nbroken header\r\n\r\n")
            << cb("c", none);
        // The path is decoded before it is compared, so %2F matches a slash.
        QTest::newRow("escaped path") << redirect("code=c").replace("/oauth/callback", "/oauth%2Fcallback")
                                      << cb("c", none);

        // The parser needs no line ending; waiting for the end of the head is the listener's part.
        QTest::newRow("a request line alone") << QByteArray("GET /oauth/callback?code=c HTTP/1.1") << cb("c", none);
        QTest::newRow("favicon") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << other;
        QTest::newRow("root") << QByteArray("GET / HTTP/1.1\r\n\r\n") << other;
        // The path has to match whole; one more slash makes it another path, not an error.
        QTest::newRow("callback with a trailing slash") << QByteArray("GET /oauth/callback/ HTTP/1.1\r\n\r\n") << other;

        // A wrong method or version is an error even when the path is right, and the method is
        // compared with its case.
        QTest::newRow("lower-case method") << QByteArray("get /oauth/callback HTTP/1.1\r\n\r\n") << malformed;
        QTest::newRow("POST") << QByteArray("POST /oauth/callback HTTP/1.1\r\n\r\n") << malformed;
        QTest::newRow("HTTP/2") << QByteArray("GET /oauth/callback HTTP/2.0\r\n\r\n") << malformed;
        QTest::newRow("two pieces") << QByteArray("GET /oauth/callback\r\n\r\n") << malformed;
        QTest::newRow("four pieces") << QByteArray("GET /oauth/callback HTTP/1.1 x\r\n\r\n") << malformed;
        // In a URL reference two leading slashes start a host name, which would leave
        // /oauth/callback as the path. The target is refused before it can match that way.
        QTest::newRow("target with //") << QByteArray("GET //evil.test/oauth/callback HTTP/1.1\r\n\r\n") << malformed;
        QTest::newRow("absolute-form target")
            << QByteArray("GET http://127.0.0.1/oauth/callback HTTP/1.1\r\n\r\n") << malformed;
        QTest::newRow("asterisk target") << QByteArray("GET * HTTP/1.1\r\n\r\n") << malformed;
        // zz is not a pair of hexadecimal digits, so the whole request is refused instead of
        // delivering a half-decoded code.
        QTest::newRow("not a URL") << QByteArray("GET /oauth/callback?code=%zz HTTP/1.1\r\n\r\n") << malformed;
        QTest::newRow("invalid UTF-8") << QByteArray("GET /oauth/callback?code=\xff HTTP/1.1\r\n\r\n") << malformed;
        QTest::newRow("empty") << QByteArray("\r\n\r\n") << malformed;
        // Header lines may be nonsense, as in the row with the broken header, but the head as a
        // whole still has to be valid UTF-8.
        QTest::newRow("invalid UTF-8 in a header")
            << QByteArray("GET /oauth/callback HTTP/1.1\r\nX: \xff\r\n\r\n") << malformed;
        // Whatever came after the blank line in the same read (the fuzzer's input: the
        // outcome depended on how the connection split the bytes).
        QTest::newRow("bytes after the head, other path") << QByteArray(
            "GET /evillback HTTP/1.1\r\n\r\n\x03\x11\xff\xff"
            "ack !\x18\n\xf2\xf5") << other;
        // The head is cut off at the blank line before its encoding is checked. With the trailing
        // bytes included, this request would be malformed like the rows with \xff above.
        QTest::newRow("bytes after the head, callback")
            << (redirect("code=c&state=s") + QByteArray("\xc3(\xff")) << cb("c", "s");
    }
    void parse()
    {
        QFETCH(QByteArray, request);
        QFETCH(Expected, expected);
        // The result wraps an optional: !parsed is an error, !*parsed is a sound request for
        // another path, and **parsed is the callback. QVERIFY leaves the test when it fails, so
        // each dereference is reached only when there is something to read.
        const auto parsed = OAuthLoopbackParser::parse(request);
        switch (expected.kind) {
        case Expected::malformed:
            QVERIFY(!parsed);
            QCOMPARE(parsed.error().kind, OAuthLoopbackError::Kind::malformedRequest);
            break;
        case Expected::otherPath:
            QVERIFY(parsed);
            QVERIFY(!*parsed);
            break;
        case Expected::callback:
            QVERIFY(parsed);
            QVERIFY(*parsed);
            QCOMPARE(**parsed, expected.value);
            break;
        }
    }

    // Of these errors only couldNotStart takes a detail, which goes after a fixed prefix; the
    // others have one fixed text each.
    void errorTexts()
    {
        QCOMPARE(OAuthLoopbackError::couldNotStart(QStringLiteral("port busy")).description(),
            QStringLiteral("Could not start secure sign-in: port busy"));
        QCOMPARE(OAuthLoopbackError::of(OAuthLoopbackError::Kind::malformedRequest).description(),
            QStringLiteral("The browser returned an invalid sign-in response."));
        QCOMPARE(OAuthLoopbackError::of(OAuthLoopbackError::Kind::timedOut).description(),
            QStringLiteral("Sign-in timed out. Please try again."));
        QCOMPARE(OAuthLoopbackError::of(OAuthLoopbackError::Kind::cancelled).description(),
            QStringLiteral("Sign-in was cancelled."));
    }

    // The redirect of this attempt gets the success page, byte for byte, and ends the wait.
    void theRedirectEndsTheWait()
    {
        Fixture f;
        QVERIFY(f.listener->start());
        // Kept in a variable because the last step tries this port again after the listener has
        // closed.
        const quint16 port = f.port();
        QVERIFY(port != 0);
        // The coroutine runs up to its first suspension at once, so the time-out is already armed
        // on the next line, before the event loop has turned.
        auto wait = f.listener->waitForCallback(300s);
        QCOMPARE(f.armed(300s).size(), size_t(1));

        RawHttpClient browser;
        QVERIFY(browser.connectTo(port));
        QCOMPARE(browser.exchange(goodRedirect()), expectedAnswer("200 OK", OAuthLoopbackListener::successPage()));

        const auto result = QCoro::waitFor(std::move(wait));
        QVERIFY(result);
        // The redirect had no error items, so the last two fields are nullopt and not empty
        // strings.
        QCOMPARE(*result, (OAuthLoopbackCallback { QStringLiteral("the-code"), goodState, {}, {} }));
        QVERIFY(!f.listener->isListening());
        QVERIFY(f.armed(300s).empty());
        // The connection closes through the event loop after the result is in, so the count is
        // polled.
        QTRY_COMPARE(f.listener->openConnections(), 0);
        RawHttpClient late;
        QVERIFY(!late.connectTo(port));
    }

    // Anything but this attempt's redirect is answered and ends nothing.
    void otherRequestsAreAnsweredAndTheWaitGoesOn_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("page");
        // Another path gets 404 with its own page. The refused requests that get an answer share
        // one status and one page, whether the method, the state or the whole query was wrong.
        const QByteArray stopped = OAuthLoopbackListener::stoppedPage();
        const QByteArray notFound = OAuthLoopbackListener::notFoundPage();
        QTest::newRow("favicon") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << QByteArray("404 Not Found")
                                 << notFound;
        QTest::newRow("malformed") << QByteArray("DELETE /oauth/callback HTTP/1.1\r\n\r\n")
                                   << QByteArray("400 Bad Request") << stopped;
        QTest::newRow("wrong state") << redirect("code=c&state=guessed") << QByteArray("400 Bad Request") << stopped;
        // A matching beginning is not enough; the state is compared over its full length.
        QTest::newRow("state one character short")
            << redirect("code=c&state=" + goodState.chopped(1).toUtf8()) << QByteArray("400 Bad Request") << stopped;
        QTest::newRow("no state") << redirect("code=c") << QByteArray("400 Bad Request") << stopped;
        QTest::newRow("no query") << QByteArray("GET /oauth/callback HTTP/1.1\r\n\r\n") << QByteArray("400 Bad Request")
                                  << stopped;
        // An error without the state is refused too. With the state it is delivered, as
        // anErrorRedirectWithTheStateIsDelivered shows.
        QTest::newRow("forged error") << redirect("error=access_denied") << QByteArray("400 Bad Request") << stopped;
        // Qt closes a socket whose peer stopped sending, so no page can go back.
        QTest::newRow("closed before the end of the head")
            << QByteArray("GET /oauth/callback?code=c&state=") << QByteArray() << QByteArray();
    }
    void otherRequestsAreAnsweredAndTheWaitGoesOn()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, page);
        Fixture f;
        QVERIFY(f.listener->start());
        auto wait = f.listener->waitForCallback(300s);

        RawHttpClient intruder;
        QVERIFY(intruder.connectTo(f.port()));
        intruder.send(request);
        // Only the unfinished request closes its sending side. For the others it stays open, so
        // the answer must come from the end of the head and not from the end of the stream.
        if (!request.endsWith("\r\n\r\n"))
            intruder.finishSending();
        QVERIFY(intruder.waitForClose());
        QCOMPARE(intruder.received(), status.isEmpty() ? QByteArray() : expectedAnswer(status, page));
        // The same listener and the same wait must still serve the real redirect below, so neither
        // may have ended here.
        QVERIFY(!f.listener->hasFinished());
        QVERIFY(f.listener->isListening());

        RawHttpClient browser;
        QVERIFY(browser.connectTo(f.port()));
        // The first 15 bytes are the status line without its line ending.
        QCOMPARE(browser.exchange(goodRedirect()).left(15), QByteArray("HTTP/1.1 200 OK"));
        const auto result = QCoro::waitFor(std::move(wait));
        QVERIFY(result);
        QCOMPARE(result->code, QStringLiteral("the-code"));
    }

    // An error redirect that carries this attempt's state is delivered as it is.
    void anErrorRedirectWithTheStateIsDelivered()
    {
        Fixture f;
        QVERIFY(f.listener->start());
        RawHttpClient browser;
        QVERIFY(browser.connectTo(f.port()));
        // The status is 200 although the sign-in failed: the listener only decides whether the
        // redirect belongs to this attempt and leaves the error to whoever awaits the result.
        QCOMPARE(browser.exchange(redirect("error=access_denied&state=" + goodState.toUtf8())).left(15),
            QByteArray("HTTP/1.1 200 OK"));
        // Came before anybody waited: held for the wait.
        QTRY_VERIFY(f.listener->hasFinished());
        const auto result = QCoro::waitFor(f.listener->waitForCallback(300s));
        QVERIFY(result);
        QCOMPARE(*result, (OAuthLoopbackCallback { {}, goodState, QStringLiteral("access_denied"), {} }));
    }

    // The head may take 16384 bytes; the read that goes past that is refused, even when
    // it also brought the end of the head.
    void theRequestCap_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("endsHead");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("exactly the cap") << 16384 << true << QByteArray("200 OK");
        QTest::newRow("one byte over, with the end of the head") << 16385 << true << QByteArray("400 Bad Request");
        // No timer fires by itself in these tests, so it has to be the cap that closes this
        // connection.
        QTest::newRow("far over, no end of the head") << 40000 << false << QByteArray("400 Bad Request");
    }
    void theRequestCap()
    {
        QFETCH(int, size);
        QFETCH(bool, endsHead);
        QFETCH(QByteArray, status);
        Fixture f;
        QVERIFY(f.listener->start());
        const QByteArray head = "GET /oauth/callback?code=c&state=" + goodState.toUtf8() + " HTTP/1.1\r\nX-Pad: ";
        const QByteArray tail = endsHead ? "\r\n\r\n" : "";
        // Padding brings the request to the exact size, with the closing blank line counted in.
        // The head is 95 bytes, so 16384 needs 16384 - 95 - 4 = 16285 filler bytes, and 40000
        // without a tail needs 39905.
        const QByteArray request = head + QByteArray(size - head.size() - tail.size(), 'p') + tail;
        QCOMPARE(request.size(), size);

        RawHttpClient browser;
        QVERIFY(browser.connectTo(f.port()));
        browser.send(request);
        QVERIFY(browser.waitForClose());
        QCOMPARE(browser.statusLine(), "HTTP/1.1 " + status);
        // The listener finishes exactly when it answered 200; a refused request leaves it waiting.
        QCOMPARE(f.listener->hasFinished(), status == "200 OK");
    }

    // A connection that does not finish its request in time is answered and closed;
    // the listener keeps listening.
    void theReadDeadline()
    {
        Fixture f;
        QVERIFY(f.listener->start());
        RawHttpClient slow;
        QVERIFY(slow.connectTo(f.port()));
        slow.send("GET /oauth/callback?code=c&sta");
        // The deadline is armed when the listener accepts the connection, which happens in the
        // event loop, hence the retrying comparison. It also makes sure that front() below has a
        // timer to return.
        QTRY_COMPARE(f.armed(OAuthLoopbackListener::readDeadline).size(), size_t(1));
        QCOMPARE(f.listener->openConnections(), 1);
        f.armed(OAuthLoopbackListener::readDeadline).front()->elapse();
        QVERIFY(slow.waitForClose());
        QCOMPARE(slow.received(), expectedAnswer("400 Bad Request", OAuthLoopbackListener::stoppedPage()));
        QVERIFY(f.listener->isListening());
        QVERIFY(!f.listener->hasFinished());
    }

    // When the wait ends, connections still reading are closed.
    void finishingClosesIdleConnections()
    {
        Fixture f;
        QVERIFY(f.listener->start());
        RawHttpClient idle;
        QVERIFY(idle.connectTo(f.port()));
        idle.send("GET /oauth/callback?code=");
        // The idle connection must be accepted before the browser sends its redirect; otherwise
        // the listener could finish first and there would be no connection left to close.
        QTRY_COMPARE(f.listener->openConnections(), 1);

        RawHttpClient browser;
        QVERIFY(browser.connectTo(f.port()));
        QCOMPARE(browser.exchange(goodRedirect()).left(15), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(idle.waitForClose());
        // Closed without a page, unlike a connection that runs into its deadline and gets a 400.
        QVERIFY(idle.received().isEmpty());
        QTRY_COMPARE(f.listener->openConnections(), 0);
    }

    // Bound to the loopback address only: another address of this computer is refused.
    void listensOnTheLoopbackAddressOnly()
    {
        Fixture f;
        QVERIFY(f.listener->start());
        QCOMPARE(f.listener->address(), QHostAddress(QHostAddress::LocalHost));
        QHostAddress outside;
        for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
            // The listener's address is IPv4, so only another IPv4 address makes a fair
            // comparison.
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
                outside = a;
                break;
            }
        }
        if (outside.isNull())
            QSKIP("this computer has no IPv4 address besides the loopback one");
        QTcpSocket socket;
        socket.connectToHost(outside, f.port());
        QVERIFY(!socket.waitForConnected(10000));
        // waitForConnected also fails on a time-out, so the reason is checked as well: a refusal
        // means that nothing listens on that address.
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void theTimeOutEndsTheWaitAndFreesThePort()
    {
        Fixture f;
        QVERIFY(f.listener->start());
        const quint16 port = f.port();
        auto wait = f.listener->waitForCallback(300s);
        QCOMPARE(f.armed(300s).size(), size_t(1));
        // Fires the time-out by hand; the result is then collected by running the event loop in
        // waitFor.
        f.armed(300s).front()->elapse();
        const auto result = QCoro::waitFor(std::move(wait));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, OAuthLoopbackError::Kind::timedOut);
        QTcpServer next;
        // Listening on the same port works only if the listener has let go of it.
        QVERIFY(next.listen(QHostAddress(QHostAddress::LocalHost), port));
    }

    // Cancelling frees the port at once; only the first result ever counts.
    void cancelling()
    {
        Fixture f;
        QVERIFY(f.listener->start());
        const quint16 port = f.port();
        auto wait = f.listener->waitForCallback(300s);
        f.listener->cancel();
        QTcpServer next;
        // The event loop does not run between cancel() and this line, so the port has to be
        // released inside the call itself.
        QVERIFY(next.listen(QHostAddress(QHostAddress::LocalHost), port));
        // A second cancel must neither fail nor disturb the stored result.
        f.listener->cancel();
        const auto result = QCoro::waitFor(std::move(wait));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, OAuthLoopbackError::Kind::cancelled);
        // A wait begun after the end gets the stored result at once instead of starting a new one.
        const auto again = QCoro::waitFor(f.listener->waitForCallback(300s));
        QCOMPARE(again.error().kind, OAuthLoopbackError::Kind::cancelled);
    }

    // A busy port comes back as an error value. A second start() on a listening listener succeeds
    // and keeps its port, so a redirect address built from the first start stays valid.
    void startingTwiceAndAPortInUse()
    {
        QTcpServer squatter;
        // Stays in scope for the whole test, which keeps its port occupied while the listener
        // tries to bind it.
        QVERIFY(squatter.listen(QHostAddress(QHostAddress::LocalHost), 0));
        Fixture taken(squatter.serverPort());
        const auto failed = taken.listener->start();
        QVERIFY(!failed);
        QCOMPARE(failed.error().kind, OAuthLoopbackError::Kind::couldNotStart);
        QVERIFY(failed.error().description().startsWith(QStringLiteral("Could not start secure sign-in: ")));

        Fixture f;
        QVERIFY(f.listener->start());
        const quint16 port = f.port();
        QVERIFY(f.listener->start());
        QCOMPARE(f.port(), port);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_OAuthLoopbackListener)

} // namespace OAuthLoopbackListenerTests

#include "tst_OAuthLoopbackListener.moc"
