// What keeps the local backend safe on a shared desktop, where any process of the user
// (and the user's browser) reaches it: nothing of a body is read before the head is
// allowed, decoders are given back, the Host must be its own, slow and idle
// connections cannot stop it, and a kill during token rotation or a sign-in's code
// exchange keeps the session or the code.
#include "LocalBackendFixture.h"
#include "LocalBackendProcess.h"

#include "BackendStore.h"
#include "LocalHttpServer.h"
#include "SpeechRecognition.h"

#include "Account/OAuthSecurity.h"
#include "Stores/SQLiteConnection.h"

#include "Live/LiveCaptureBuffers.h"
#include "support/ManualContinuousTimer.h"
#include "support/RawHttpClient.h"
#include "support/SpokenAudio.h"
#include "support/TestEntry.h"

#include <QWebSocket>
#include <QtEndian>
#include <QtTest>

#include <cmath>

#include <sqlite3.h>

namespace LocalBackendSafetyTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kMiB = 1 << 20;

QByteArray pcm16(const std::vector<float>& samples)
{
    QByteArray out(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f)), out.data() + 2 * i);
    return out;
}

QByteArray hostLine(quint16 port)
{
    return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
}

QByteArray upgradeHead(const QByteArray& host, const QString& token)
{
    return "GET /transcribe-stream HTTP/1.1\r\nHost: " + host
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nAuthorization: Bearer "
        + token.toUtf8() + "\r\n\r\n";
}

// The refresh grant as the program sends it, whole, on a connection of its own.
QByteArray refreshRequest(quint16 port, const QString& token)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("client_id"), LocalBackendClient::clientID);
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), token);
    const QByteArray body = form.query(QUrl::FullyEncoded).toUtf8();
    return "POST /auth/v1/oauth/token HTTP/1.1\r\n" + hostLine(port)
        + "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The authorization code grant as the program sends it, whole, on a connection of its own.
QByteArray exchangeRequest(quint16 port, const QString& code, const QString& verifier)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("client_id"), LocalBackendClient::clientID);
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("code_verifier"), verifier);
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("redirect_uri"),
        QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:45821/oauth/callback"))));
    const QByteArray body = form.query(QUrl::FullyEncoded).toUtf8();
    return "POST /auth/v1/oauth/token HTTP/1.1\r\n" + hostLine(port)
        + "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A code the sign-in page gave for `challenge`, allowed as the user allows it.
QString allowedCode(const QUrl& base, const QString& challenge)
{
    LocalBackendClient browser;
    browser.base = base;
    const LocalReply page = browser.openPage(browser.authorizeURL(challenge));
    return LocalBackendClient::codeOf(
        browser.decide(LocalBackendClient::requestID(page.body), QStringLiteral("allow")));
}

// The refresh token of a whole 200 answer, or nothing.
QString refreshTokenOf(const QByteArray& answer)
{
    if (!answer.startsWith("HTTP/1.1 200"))
        return {};
    const QJsonObject json = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    return json.value(QStringLiteral("refresh_token")).toString();
}

} // namespace

class tst_LocalBackendSafety : public QObject {
    Q_OBJECT
private slots:
    // A request the head already rules out is answered at once, without its body.
    void aRefusalNeedsNoBody_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("clean-up without a token")
            << QByteArray("POST /functions/v1/cleanup HTTP/1.1\r\nContent-Type: application/json\r\n")
            << QByteArray("HTTP/1.1 401");
        QTest::newRow("transcription with a forged token")
            << QByteArray("POST /functions/v1/transcribe HTTP/1.1\r\nAuthorization: Bearer a.b.c\r\n")
            << QByteArray("HTTP/1.1 401");
        QTest::newRow("table without a token")
            << QByteArray("POST /rest/v1/vocabulary_terms HTTP/1.1\r\n") << QByteArray("HTTP/1.1 401");
        QTest::newRow("upload to an unsigned address")
            << QByteArray("PUT /storage/v1/upload/recordings/u/r.m4a?expires=99999999999&token=x HTTP/1.1\r\n")
            << QByteArray("HTTP/1.1 403");
        QTest::newRow("a body where none is taken")
            << QByteArray("POST /nowhere HTTP/1.1\r\n") << QByteArray("HTTP/1.1 413");
    }
    void aRefusalNeedsNoBody()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, statusLine);
        LocalBackendFixture f;
        QVERIFY(f.started);
        RawHttpClient client;
        QVERIFY(client.connectTo(f.backend->port()));
        client.send(head + hostLine(f.backend->port()) + "Content-Length: 900000\r\n\r\n");
        QTRY_VERIFY(client.received().contains("\r\n\r\n"));
        QVERIFY2(client.statusLine().startsWith(statusLine), client.statusLine().constData());
        QCOMPARE(f.send("GET", QStringLiteral("/")).status, 200);
    }

    // 8 bodies held open one byte short cost the backend process no memory: refused
    // ones are dropped as they come, an allowed one goes to a private file.
    void bodiesHeldOpenAreNotKeptInMemory_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("without a token") << false;
        QTest::newRow("signed in") << true;
    }
    void bodiesHeldOpenAreNotKeptInMemory()
    {
        QFETCH(bool, signedIn);
        LocalBackendProcess backend;
        QVERIFY(backend.start());
        QString token;
        if (signedIn) {
            LocalBackendClient client;
            client.base = backend.base;
            token = client.signIn().value(QStringLiteral("access_token")).toString();
            QVERIFY(!token.isEmpty());
        }
        const qint64 body = 64 * kMiB;
        QByteArray head = "POST /functions/v1/transcribe HTTP/1.1\r\n" + hostLine(backend.port())
            + "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + QByteArray::number(body) + "\r\n";
        if (signedIn)
            head += "Authorization: Bearer " + token.toUtf8() + "\r\n";
        head += "\r\n";

        const qint64 before = backend.residentBytes();
        QVERIFY(before > 0);
        std::vector<BlockingConnection> held(8);
        for (BlockingConnection& connection : held) {
            QVERIFY(connection.connectTo(backend.port(), 60000));
            QVERIFY(connection.send(head));
            QVERIFY(connection.sendFiller(body - 1));
            if (!signedIn)
                QVERIFY(connection.receive(10000, "\r\n\r\n").startsWith("HTTP/1.1 401"));
        }
        const qint64 after = backend.residentBytes();
        qInfo("resident: %lld MiB before, %lld MiB with 8 bodies of 64 MiB held", before / kMiB, after / kMiB);
        // The first decoder may still be loading (it does at start): less than two bodies, not eight.
        QVERIFY2(after - before < 2 * body, qPrintable(QStringLiteral("grew %1 MiB").arg((after - before) / kMiB)));

        // The backend still answers, and an allowed body, once whole, is read.
        LocalBackendClient client;
        client.base = backend.base;
        QCOMPARE(client.send("GET", QStringLiteral("/")).status, 200);
        if (signedIn) {
            QVERIFY(held.front().send("x", 1));
            QVERIFY(held.front().receive(60000, "\r\n\r\n").startsWith("HTTP/1.1 400")); // not a form
        }
    }

    // Bodies kept in memory share one budget: past it, a request is told to come back.
    void bodiesInMemoryShareOneBudget()
    {
        LocalBackendFixture f(
            3600s, false, [](localbackend::LocalBackend::Options& o) { o.http.maxHeldBodyBytes = 1 << 20; });
        QVERIFY(f.started);
        const QString token = f.signIn().value(QStringLiteral("access_token")).toString();
        const QByteArray head = "POST /functions/v1/cleanup HTTP/1.1\r\n" + hostLine(f.backend->port())
            + "Authorization: Bearer " + token.toUtf8()
            + "\r\nContent-Type: application/json\r\nContent-Length: 700000\r\n\r\n";
        const int open = f.backend->openConnections(); // the sign-in's, kept alive
        RawHttpClient first;
        QVERIFY(first.connectTo(f.backend->port()));
        first.send(head + "{");
        // Accepted, so its head is read before any byte of a connection accepted later.
        QTRY_COMPARE(f.backend->openConnections(), open + 1);
        RawHttpClient second;
        QVERIFY(second.connectTo(f.backend->port()));
        second.send(head);
        QTRY_VERIFY(second.received().contains("\r\n\r\n"));
        QVERIFY2(second.statusLine().startsWith("HTTP/1.1 503"), second.statusLine().constData());
        QVERIFY(second.received().contains("Retry-After: 1\r\n"));

        first.send(QByteArray(700000 - 1, ' '));
        QTRY_VERIFY(first.received().contains("\r\n\r\n"));
        QVERIFY2(first.statusLine().startsWith("HTTP/1.1 400"), first.statusLine().constData()); // "{" is no JSON
        const QByteArray json = "{\"text\":\"hello\"}" + QByteArray(700000 - 16, ' ');
        RawHttpClient third;
        QVERIFY(third.connectTo(f.backend->port()));
        third.send(head + json);
        QTRY_VERIFY(third.received().contains("\r\n\r\n"));
        QVERIFY2(third.statusLine().startsWith("HTTP/1.1 200"), third.statusLine().constData());
    }

    // Twelve live sessions at once, then closed: at most two decoders are ever loaded
    // for one user (the others are told the backend is busy), and one stays loaded.
    void decodersAreGivenBackAfterLiveSessionsClose()
    {
        const auto speech = spokenSamples(QStringLiteral("hello world"));
        QVERIFY(speech);
        const QByteArray audio = pcm16(*speech);
        LocalBackendProcess backend;
        QVERIFY(backend.start());
        LocalBackendClient client;
        client.base = backend.base;
        const QString token = client.signIn().value(QStringLiteral("access_token")).toString();
        QVERIFY(!token.isEmpty());

        struct Session {
            std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
            QStringList types;
        };
        const auto run = [&](int count) {
            std::vector<Session> sessions(static_cast<size_t>(count));
            for (Session& session : sessions) {
                QObject::connect(session.socket.get(), &QWebSocket::textMessageReceived, [&session](const QString& t) {
                    session.types.append(
                        QJsonDocument::fromJson(t.toUtf8()).object().value(QStringLiteral("type")).toString());
                });
                QNetworkRequest request(
                    QUrl(QStringLiteral("ws://127.0.0.1:%1/transcribe-stream").arg(backend.port())));
                request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
                session.socket->open(request);
            }
            const auto all = [&](const std::function<bool(const Session&)>& test) {
                return std::all_of(sessions.begin(), sessions.end(), test);
            };
            if (!QTest::qWaitFor(
                    [&] {
                        return all(
                            [](const Session& s) { return s.socket->state() == QAbstractSocket::ConnectedState; });
                    },
                    60000))
                return -1;
            for (Session& session : sessions)
                session.socket->sendTextMessage(QStringLiteral(
                    R"({"type":"start","encoding":"linear16","sample_rate":16000,"channels":1,"cleanup":false})"));
            if (!QTest::qWaitFor([&] { return all([](const Session& s) { return !s.types.isEmpty(); }); }, 120000))
                return -1;
            int started = 0;
            for (Session& session : sessions) {
                if (session.types.first() != u"ready")
                    continue;
                ++started;
                for (qsizetype at = 0; at < audio.size(); at += 3200)
                    session.socket->sendBinaryMessage(audio.mid(at, 3200));
                session.socket->sendTextMessage(
                    QStringLiteral(R"({"type":"finalize","expected_audio_bytes":%1})").arg(audio.size()));
            }
            if (!QTest::qWaitFor(
                    [&] {
                        return all(
                            [](const Session& s) { return s.types.contains(u"final") || s.types.contains(u"error"); });
                    },
                    120000))
                return -1;
            for (Session& session : sessions)
                session.socket->close();
            (void)QTest::qWaitFor(
                [&] {
                    return all([](const Session& s) { return s.socket->state() == QAbstractSocket::UnconnectedState; });
                },
                30000);
            return started;
        };

        QCOMPARE(run(1), 1); // a decoder loaded and idle: the baseline
        const qint64 before = backend.residentBytes();
        const int started = run(12);
        QVERIFY2(started >= 1 && started <= 2, qPrintable(QString::number(started)));
        const qint64 after = backend.residentBytes();
        qInfo(
            "resident: %lld MiB with one decoder, %lld MiB after 12 live sessions closed", before / kMiB, after / kMiB);
        // A decoder is about 90 MiB: twelve of them kept would be far more than this.
        QVERIFY2(after - before < 256 * kMiB, qPrintable(QStringLiteral("grew %1 MiB").arg((after - before) / kMiB)));
        QCOMPARE(run(1), 1); // and a session after them starts as before
    }

    void surplusDecodersAreFreed()
    {
        localbackend::SpeechRecognition speech({}, 1);
        if (!speech.isInstalled())
            QSKIP("the PocketSphinx model is not installed");
        std::vector<std::unique_ptr<PocketSphinxDecoder>> taken;
        for (int i = 0; i < 3; ++i)
            taken.push_back(speech.take());
        QVERIFY(std::all_of(taken.begin(), taken.end(), [](const auto& d) { return bool(d); }));
        for (auto& decoder : taken)
            speech.giveBack(std::move(decoder));
        QCOMPARE(speech.idleDecoders(), 1);
    }

    // More recognitions than a user may run at once are answered busy, with when to try again.
    void theExcessOfRecognitionsIsToldToComeBack()
    {
        const auto speech = spokenSamples(QStringLiteral("hello"));
        QVERIFY(speech);
        LocalBackendFixture f(3600s, false, [](localbackend::LocalBackend::Options& o) { o.decodesPerUser = 1; });
        QVERIFY(f.started);
        const QString token = f.signIn().value(QStringLiteral("access_token")).toString();
        QWebSocket live;
        QStringList types;
        connect(&live, &QWebSocket::textMessageReceived, [&](const QString& t) {
            types.append(QJsonDocument::fromJson(t.toUtf8()).object().value(QStringLiteral("type")).toString());
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/transcribe-stream").arg(f.backend->port())));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        live.open(request);
        QTRY_VERIFY(live.state() == QAbstractSocket::ConnectedState);
        live.sendTextMessage(
            QStringLiteral(R"({"type":"start","encoding":"linear16","sample_rate":16000,"channels":1})"));
        QTRY_VERIFY_WITH_TIMEOUT(types.contains(u"ready"), 30000);

        const QByteArray form = "--b\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"a.wav\"\r\n"
                                "Content-Type: audio/wav\r\n\r\n"
            + WAVWrapper::wrap(pcm16(*speech), 16000, 0) + "\r\n--b--\r\n";
        RawHttpClient batch;
        QVERIFY(batch.connectTo(f.backend->port()));
        batch.send("POST /functions/v1/transcribe HTTP/1.1\r\n" + hostLine(f.backend->port()) + "Authorization: Bearer "
            + token.toUtf8() + "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: "
            + QByteArray::number(form.size()) + "\r\n\r\n");
        QTRY_VERIFY(batch.received().contains("\r\n\r\n"));
        QVERIFY2(batch.statusLine().startsWith("HTTP/1.1 503"), batch.statusLine().constData());
        QVERIFY(batch.received().contains("Retry-After: 1\r\n"));
        RawHttpClient secondLive;
        QVERIFY(secondLive.connectTo(f.backend->port()));
        const QByteArray refused
            = secondLive.exchange(upgradeHead("127.0.0.1:" + QByteArray::number(f.backend->port()), token));
        QVERIFY2(refused.startsWith("HTTP/1.1 503"), refused.left(80).constData());

        live.sendTextMessage(QStringLiteral(R"({"type":"finalize","expected_audio_bytes":0})"));
        QTRY_VERIFY_WITH_TIMEOUT(types.contains(u"final"), 30000);
        const LocalReply after = f.send(
            "POST", QStringLiteral("/functions/v1/transcribe"), form, "multipart/form-data; boundary=b", token);
        QCOMPARE(after.status, 200);
    }

    // A page on another name that resolves to 127.0.0.1 is not served, on HTTP or the live socket.
    void onlyItsOwnHostIsServed_data()
    {
        QTest::addColumn<QByteArray>("host"); // "PORT" stands for the backend's port
        QTest::addColumn<bool>("upgrade");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1:PORT") << false << QByteArray("HTTP/1.1 200");
        QTest::newRow("localhost") << QByteArray("LocalHost:PORT") << false << QByteArray("HTTP/1.1 200");
        QTest::newRow("another name") << QByteArray("rebound.example:PORT") << false << QByteArray("HTTP/1.1 421");
        QTest::newRow("no port") << QByteArray("127.0.0.1") << false << QByteArray("HTTP/1.1 421");
        QTest::newRow("another port") << QByteArray("127.0.0.1:1") << false << QByteArray("HTTP/1.1 421");
        QTest::newRow("no Host") << QByteArray() << false << QByteArray("HTTP/1.1 400");
        QTest::newRow("live socket, its own") << QByteArray("127.0.0.1:PORT") << true << QByteArray("HTTP/1.1 101");
        QTest::newRow("live socket, another name")
            << QByteArray("rebound.example:PORT") << true << QByteArray("HTTP/1.1 421");
    }
    void onlyItsOwnHostIsServed()
    {
        QFETCH(QByteArray, host);
        QFETCH(bool, upgrade);
        QFETCH(QByteArray, statusLine);
        LocalBackendFixture f;
        QVERIFY(f.started);
        const QString token = f.signIn().value(QStringLiteral("access_token")).toString();
        host.replace("PORT", QByteArray::number(f.backend->port()));
        RawHttpClient client;
        QVERIFY(client.connectTo(f.backend->port()));
        if (upgrade) {
            client.send(upgradeHead(host, token));
        } else {
            client.send("GET /auth/v1/user HTTP/1.1\r\n" + (host.isEmpty() ? QByteArray() : "Host: " + host + "\r\n")
                + "Authorization: Bearer " + token.toUtf8() + "\r\n\r\n");
        }
        QTRY_VERIFY(client.received().contains("\r\n\r\n"));
        QVERIFY2(client.statusLine().startsWith(statusLine), client.statusLine().constData());
    }

    // A head must come within its time, a kept-alive connection is closed when idle,
    // and a request on another connection is answered all along.
    void slowAndIdleConnectionsAreClosedInTime()
    {
        ContinuousInstant now { 100s };
        ManualContinuousTimer* timer = nullptr;
        LocalBackendFixture f(3600s, false, [&](localbackend::LocalBackend::Options& o) {
            o.http.headTimeout = 10s;
            o.http.idleTimeout = 30s;
            o.http.clock = [&now] { return now; };
            o.http.makeTimer = [&timer] {
                auto made = std::make_unique<ManualContinuousTimer>();
                timer = made.get();
                return made;
            };
        });
        QVERIFY(f.started);
        QVERIFY(timer);
        const quint16 port = f.backend->port();
        RawHttpClient idle;
        QVERIFY(idle.connectTo(port));
        idle.send("GET / HTTP/1.1\r\n" + hostLine(port) + "\r\n");
        QTRY_VERIFY(idle.received().endsWith("</p>"));
        RawHttpClient slow;
        QVERIFY(slow.connectTo(port));
        slow.send("GET / HTTP/1.1\r\n");
        QTRY_COMPARE(f.backend->openConnections(), 2);

        const auto elapse = [&](std::chrono::seconds by) {
            now += by;
            timer->elapse();
        };
        elapse(5s);
        slow.send("X-One: 1\r\n"); // a line every 5 s does not keep it open
        elapse(4s);
        QVERIFY(!slow.isClosed());
        elapse(2s);
        QVERIFY(slow.waitForClose());
        QVERIFY2(slow.received().startsWith("HTTP/1.1 408"), slow.received().left(80).constData());
        QCOMPARE(f.send("GET", QStringLiteral("/")).status, 200);
        QVERIFY(!idle.isClosed());
        elapse(20s);
        QVERIFY(idle.waitForClose());
        QVERIFY(idle.received().endsWith("</p>")); // nothing more was sent
    }

    // Slow and idle connections by the hundred, under a 128-descriptor limit: a normal
    // request is still answered.
    void manyHeldConnectionsDoNotStopTheService()
    {
        LocalBackendProcess backend;
        backend.descriptorLimit = 128;
        QVERIFY(backend.start());
        std::vector<BlockingConnection> held;
        for (int i = 0; i < 400; ++i) {
            BlockingConnection connection;
            if (!connection.connectTo(backend.port(), 2000))
                continue;
            if (i % 2 == 1) // slow: a head begun, a line at a time
                (void)connection.send("GET / HTTP/1.1\r\nX-Slow: 1\r\n");
            held.push_back(std::move(connection));
        }
        QVERIFY(held.size() > 128);
        BlockingConnection normal;
        QVERIFY(normal.connectTo(backend.port(), 20000));
        QVERIFY(normal.send("GET / HTTP/1.1\r\n" + hostLine(backend.port()) + "\r\n"));
        const QByteArray answer = normal.receive(30000, "</p>");
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(80).constData());
    }

    // SIGKILLs of the backend while it rotates the refresh token, and answers lost on
    // the way: after each, the token the program holds still renews the session.
    void killsDuringRotationKeepTheSession()
    {
        LocalBackendProcess backend;
        QVERIFY(backend.start());
        QString current;
        {
            LocalBackendClient client;
            client.base = backend.base;
            current = client.signIn().value(QStringLiteral("refresh_token")).toString();
        }
        QVERIFY(!current.isEmpty());
        QElapsedTimer roundTrip;
        qint64 typical = 0;
        constexpr int kills = 40;
        for (int i = 0; i < kills; ++i) {
            // The session is alive: a refresh is answered, and its successor is what the program keeps.
            {
                BlockingConnection check;
                QVERIFY(check.connectTo(backend.port()));
                roundTrip.start();
                QVERIFY(check.send(refreshRequest(backend.port(), current)));
                const QByteArray answer = check.receive(30000);
                typical = std::max<qint64>(typical, roundTrip.nsecsElapsed() / 1000);
                const QString next = refreshTokenOf(answer);
                QVERIFY2(!next.isEmpty(),
                    qPrintable(QStringLiteral("kill %1: %2").arg(i).arg(QString::fromUtf8(answer.left(200)))));
                current = next;
            }
            // A refresh cut short: the kill lands at a point spread over its round trip.
            BlockingConnection cut;
            QVERIFY(cut.connectTo(backend.port()));
            QVERIFY(cut.send(refreshRequest(backend.port(), current)));
            ::usleep(useconds_t(typical * (i % 10) / 8));
            backend.kill();
            const QString given = refreshTokenOf(cut.receive(1000));
            // Every other answer that did arrive is lost on the way, as a dropped connection loses it.
            if (!given.isEmpty() && i % 2 == 0)
                current = given;
            QVERIFY(backend.start());
        }
        LocalBackendClient client;
        client.base = backend.base;
        const QJsonObject last = client.refresh(current).json();
        QCOMPARE(client
                     .send("GET", QStringLiteral("/auth/v1/user"), {}, {},
                         last.value(QStringLiteral("access_token")).toString())
                     .status,
            200);
    }
    void killsDuringACodeExchangeKeepTheSignIn()
    {
        LocalBackendProcess backend;
        QVERIFY(backend.start());
        // A count read from the backend's file, on a connection closed before the backend
        // writes again (a reader left open would hold up its writes).
        const auto storeCount = [&](const char* sql, const QString& parameter = {}) -> qint64 {
            auto store = SQLiteConnection::open(backend.data.filePath(QStringLiteral("backend/backend.sqlite")));
            if (!store)
                return -1;
            auto statement = store->prepare(sql, QStringLiteral("check"));
            if (!statement || (!parameter.isEmpty() && statement->bindText(1, parameter) != SQLITE_OK)
                || statement->step() != SQLITE_ROW)
                return -1;
            return statement->columnInt64(0);
        };
        const auto exchangeOnce = [&](const QString& code, const QString& verifier) {
            BlockingConnection connection;
            return connection.connectTo(backend.port())
                    && connection.send(exchangeRequest(backend.port(), code, verifier))
                ? connection.receive(30000)
                : QByteArray();
        };
        QElapsedTimer roundTrip;
        qint64 typical = 0;
        for (int i = 0; i < 3; ++i) {
            const OAuthPKCEPair pkce = OAuthSecurity::makePKCEPair();
            const QString code = allowedCode(backend.base, pkce.challenge);
            roundTrip.start();
            QVERIFY(!refreshTokenOf(exchangeOnce(code, pkce.verifier)).isEmpty());
            typical = std::max<qint64>(typical, roundTrip.nsecsElapsed() / 1000);
        }
        constexpr int kills = 40;
        for (int i = 0; i < kills; ++i) {
            const OAuthPKCEPair pkce = OAuthSecurity::makePKCEPair();
            const QString code = allowedCode(backend.base, pkce.challenge);
            QVERIFY(!code.isEmpty());
            // An exchange cut short: the kill lands at a point spread over its round trip.
            BlockingConnection cut;
            QVERIFY(cut.connectTo(backend.port()));
            QVERIFY(cut.send(exchangeRequest(backend.port(), code, pkce.verifier)));
            ::usleep(useconds_t(typical * (i % 10) / 8));
            backend.kill();
            const QString given = refreshTokenOf(cut.receive(1000));
            QVERIFY(backend.start());

            // No code is spent without the session it made: were it, a lost answer would
            // leave the user with nothing to sign in with but a new visit to the page.
            const qint64 spentAlone = storeCount("SELECT count(*) FROM auth_codes a WHERE used = 1 AND NOT EXISTS "
                                                 "(SELECT 1 FROM refresh_tokens r WHERE r.code_hash = a.code_hash)");
            QVERIFY2(spentAlone == 0, qPrintable(QStringLiteral("kill %1: %2 codes").arg(i).arg(spentAlone)));

            LocalBackendClient client;
            client.base = backend.base;
            if (!given.isEmpty()) {
                // The answer arrived before the kill: its session outlives it.
                QCOMPARE(client.refresh(given).status, 200);
            } else if (storeCount("SELECT count(*) FROM auth_codes WHERE used = 0 AND code_hash = ?",
                           localbackend::BackendStore::hashed(code))
                == 1) {
                // Nothing was kept: the same code still signs in.
                const QByteArray answer = exchangeOnce(code, pkce.verifier);
                QVERIFY2(!refreshTokenOf(answer).isEmpty(),
                    qPrintable(QStringLiteral("kill %1: %2").arg(i).arg(QString::fromUtf8(answer.left(300)))));
            }
        }
    }
};

QUORVIK_TEST_MAIN(tst_LocalBackendSafety)

} // namespace LocalBackendSafetyTests

#include "tst_LocalBackendSafety.moc"
