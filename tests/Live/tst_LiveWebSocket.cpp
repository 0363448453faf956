#include "Live/LiveWebSocket.h"

#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace LiveWebSocketTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// One frame as a server writes it: unmasked unless asked.
QByteArray frame(int opcode, const QByteArray& payload, bool final = true, bool masked = false, int reserved = 0)
{
    QByteArray out;
    out.append(char((final ? 0x80 : 0) | (reserved << 4) | opcode));
    const char maskBit = masked ? char(0x80) : char(0);
    if (payload.size() < 126) {
        out.append(char(maskBit | payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        out.append(char(maskBit | 126));
        char length[2];
        qToBigEndian<quint16>(quint16(payload.size()), length);
        out.append(length, 2);
    } else {
        out.append(char(maskBit | 127));
        char length[8];
        qToBigEndian<quint64>(quint64(payload.size()), length);
        out.append(length, 8);
    }
    if (masked)
        out.append("\0\0\0\0", 4); // a zero key leaves the payload as it is
    return out + payload;
}

// The header of a frame claiming `length` bytes, without them.
QByteArray bareHeader(int opcode, quint64 length, bool final = true)
{
    QByteArray out;
    out.append(char((final ? 0x80 : 0) | opcode));
    out.append(char(127));
    char bytes[8];
    qToBigEndian<quint64>(length, bytes);
    return out + QByteArray(bytes, 8);
}

QByteArray closeFrame(int code, const QByteArray& reason = {})
{
    char bytes[2];
    qToBigEndian<quint16>(quint16(code), bytes);
    return frame(0x8, QByteArray(bytes, 2) + reason);
}

// A self-signed certificate for "localhost" (valid 2000 to 2999) and its key, made for
// these tests only.
const char testCertificate[] = "-----BEGIN CERTIFICATE-----\n"
                               "MIIBVDCB+6ADAgECAhQwnH1XsmED9uGfA7vey8ph2ziqPzAKBggqhkjOPQQDAjAU\n"
                               "MRIwEAYDVQQDDAlsb2NhbGhvc3QwIBcNMDAwMTAxMDAwMDAwWhgPMjk5OTEyMzEw\n"
                               "MDAwMDBaMBQxEjAQBgNVBAMMCWxvY2FsaG9zdDBZMBMGByqGSM49AgEGCCqGSM49\n"
                               "AwEHA0IABG44Riy/A4/QoiMaeC0WMOQhfa4KupmcJ03f1WrEERcXpUFmCJ6lL3yH\n"
                               "jrHuXK7cpbKOkI6jBzL3Vrco6mxPMoijKTAnMBQGA1UdEQQNMAuCCWxvY2FsaG9z\n"
                               "dDAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0gAMEUCIQCKLRANry8LurGc\n"
                               "WD12qrRB8FJlM1XzjMvOO+ABNJdUGAIgbLlwVlWwkn0ShwUwI404mDFTo4blFfgV\n"
                               "ARN/rdiqKl0=\n"
                               "-----END CERTIFICATE-----\n";

const char testKey[] = "-----BEGIN PRIVATE KEY-----\n"
                       "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgUWg+xXFGb+swcTmg\n"
                       "DadtUxOtJIGuv8b7eYvIEzYshYShRANCAARuOEYsvwOP0KIjGngtFjDkIX2uCrqZ\n"
                       "nCdN39VqxBEXF6VBZgiepS98h46x7lyu3KWyjpCOowcy91a3KOpsTzKI\n"
                       "-----END PRIVATE KEY-----\n";

const QByteArray switching = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";

// A WebSocket peer written by hand, for what a well-behaved server never sends: it reads
// the upgrade request, answers with the script ("{accept}" becomes the right accept key)
// and records the frames the client sends back, unmasked, until the client closes.
class RawPeer : public QObject {
public:
    struct Received {
        int opcode = 0;
        QByteArray payload;
        quint32 key = 0;
    };

    explicit RawPeer(QByteArray script)
        : m_script(std::move(script))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket.reset(m_server.nextPendingConnection());
            connect(m_socket.get(), &QTcpSocket::readyRead, this, [this] { read(); });
            connect(m_socket.get(), &QTcpSocket::disconnected, this, [this] { m_ended = true; });
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/live?a=1").arg(m_server.serverPort())); }
    QByteArray request() const { return m_request; }
    const QList<Received>& received() const { return m_received; }
    // The client closed its end of the connection.
    bool ended() const { return m_ended; }
    // Every frame the client sent carried its mask bit.
    bool allMasked() const { return m_allMasked; }
    // Ends the connection without a closing handshake.
    void drop() { m_socket->abort(); }

private:
    void read()
    {
        m_inbox += m_socket->readAll();
        if (m_request.isEmpty()) {
            const qsizetype end = m_inbox.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_request = m_inbox.left(end + 4);
            m_inbox.remove(0, end + 4);
            QByteArray key;
            for (const QByteArray& line : m_request.split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(18).trimmed();
            }
            const QByteArray accept
                = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                      .toBase64();
            m_socket->write(QByteArray(m_script).replace("{accept}", accept));
        }
        while (m_inbox.size() >= 2) {
            const auto* p = reinterpret_cast<const uchar*>(m_inbox.constData());
            qsizetype header = 2;
            quint64 length = p[1] & 0x7F;
            if (length == 126) {
                if (m_inbox.size() < 4)
                    return;
                length = qFromBigEndian<quint16>(p + 2);
                header = 4;
            } else if (length == 127) {
                if (m_inbox.size() < 10)
                    return;
                length = qFromBigEndian<quint64>(p + 2);
                header = 10;
            }
            const bool masked = p[1] & 0x80;
            m_allMasked = m_allMasked && masked;
            const qsizetype keyBytes = masked ? 4 : 0;
            if (quint64(m_inbox.size()) < header + keyBytes + length)
                return;
            Received frame { p[0] & 0x0F, m_inbox.mid(header + keyBytes, qsizetype(length)), 0 };
            if (masked) {
                std::memcpy(&frame.key, p + header, 4);
                for (qsizetype i = 0; i < frame.payload.size(); ++i)
                    frame.payload[i] = char(frame.payload[i] ^ p[header + i % 4]);
            }
            m_received.append(frame);
            m_inbox.remove(0, header + keyBytes + qsizetype(length));
        }
    }

    QByteArray m_script;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_inbox;
    QByteArray m_request;
    QList<Received> m_received;
    bool m_ended = false;
    bool m_allMasked = true;
};

// What the client heard, in order: "text:<text>", "binary:<size>".
struct Heard {
    QStringList messages;
    bool connected = false;
    QList<QAbstractSocket::SocketError> errors;
    bool disconnected = false;

    void listen(LiveWebSocket& socket)
    {
        QObject::connect(&socket, &LiveWebSocket::connected, [this] { connected = true; });
        QObject::connect(&socket, &LiveWebSocket::textMessageReceived,
            [this](const QString& text) { messages << QStringLiteral("text:") + text; });
        QObject::connect(&socket, &LiveWebSocket::binaryMessageReceived,
            [this](const QByteArray& bytes) { messages << QStringLiteral("binary:%1").arg(bytes.size()); });
        QObject::connect(
            &socket, &LiveWebSocket::errorOccurred, [this](QAbstractSocket::SocketError e) { errors << e; });
        QObject::connect(&socket, &LiveWebSocket::disconnected, [this] { disconnected = true; });
    }
};

// The control frames the client sent: "pong:<payload>", "close:<code>" ("close:" without one).
QStringList controlFrames(const QList<RawPeer::Received>& frames)
{
    QStringList out;
    for (const RawPeer::Received& f : frames) {
        if (f.opcode == 0xA)
            out << QStringLiteral("pong:") + QString::fromUtf8(f.payload);
        else if (f.opcode == 0x8)
            out << QStringLiteral("close:")
                    + (f.payload.size() >= 2 ? QString::number(qFromBigEndian<quint16>(f.payload.constData()))
                                             : QString());
        else
            out << QStringLiteral("data:%1").arg(f.opcode);
    }
    return out;
}

} // namespace

class tst_LiveWebSocket : public QObject {
    Q_OBJECT

private slots:
    // The real server the tests use: the handshake it accepts, messages both ways (its
    // long ones arrive in fragments), and both closing handshakes.
    void speaksWithTheTestBackend()
    {
        TestBackend backend;
        QUrl url = backend.liveURL();
        url.setQuery(QStringLiteral("long_window=1&vocab=C%2B%2B"), QUrl::StrictMode);
        LiveWebSocket socket;
        Heard heard;
        heard.listen(socket);
        socket.open(url, { { "Authorization", "Bearer tok" } });
        QTRY_VERIFY(heard.connected);
        const RecordedRequest upgrade = backend.liveUpgradeRequest();
        QCOMPARE(upgrade.rawQuery, QStringLiteral("long_window=1&vocab=C%2B%2B"));
        QCOMPARE(upgrade.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(upgrade.header("Host"), QStringLiteral("127.0.0.1:%1").arg(backend.port()).toLatin1());

        QVERIFY(socket.sendText(QStringLiteral("{\"type\":\"prepare\",\"w\":\"é\"}")));
        const QByteArray big(200000, 'x');
        QVERIFY(socket.sendBinary({ QByteArray(3200, 'a'), QByteArray(), big }));
        QVERIFY(backend.waitForLiveFrames(4));
        const QList<LiveFrame> frames = backend.liveFrames();
        QCOMPARE(frames[0].binary, false);
        QCOMPARE(frames[0].text(), QStringLiteral("{\"type\":\"prepare\",\"w\":\"é\"}"));
        QCOMPARE(frames[1].data, QByteArray(3200, 'a'));
        QCOMPARE(frames[2].data, QByteArray());
        QCOMPARE(frames[3].data, big);

        backend.sendLiveText(QStringLiteral("{\"type\":\"partial\",\"text\":\"ça\"}"));
        const QByteArray long_(1500 * 1024, 'y'); // past the server's frame size: fragments
        backend.sendLiveBinary(long_);
        QTRY_COMPARE(heard.messages.size(), 2);
        QCOMPARE(heard.messages,
            QStringList({ QStringLiteral("text:{\"type\":\"partial\",\"text\":\"ça\"}"),
                QStringLiteral("binary:%1").arg(long_.size()) }));

        socket.close();
        QTRY_VERIFY(heard.disconnected);
        QCOMPARE(socket.closeCode(), std::optional(1000));
        QTRY_COMPARE(backend.openConnections(), 0);
        QVERIFY(heard.errors.isEmpty());

        LiveWebSocket second;
        Heard secondHeard;
        secondHeard.listen(second);
        second.open(backend.liveURL(), {});
        QTRY_VERIFY(secondHeard.connected);
        backend.closeLive(QWebSocketProtocol::CloseCode(4402));
        QTRY_VERIFY(secondHeard.disconnected);
        QCOMPARE(second.closeCode(), std::optional(4402));
        QVERIFY(!second.sendText(QStringLiteral("late")));
        QTRY_COMPARE(backend.openConnections(), 0);
    }

    void refusedUpgrades_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::newRow("402") << QByteArray("HTTP/1.1 402 Payment Required\r\nContent-Length: 0\r\n\r\n") << 402;
        QTest::newRow("500 without a reason") << QByteArray("HTTP/1.1 500\r\n\r\n") << 500;
        QTest::newRow("wrong accept key")
            << QByteArray(switching + "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n") << -1;
        QTest::newRow("no upgrade header") << QByteArray(
            "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
            "{accept}\r\n\r\n") << -1;
        QTest::newRow("an extension never offered")
            << QByteArray(switching + "Sec-WebSocket-Accept: {accept}\r\nSec-WebSocket-Extensions: x\r\n\r\n") << -1;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << -1;
        QTest::newRow("a head without end") << QByteArray("HTTP/1.1 101 OK\r\nX: " + QByteArray(20000, 'a')) << -1;
    }
    void refusedUpgrades()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        RawPeer peer(answer);
        LiveWebSocket socket;
        Heard heard;
        heard.listen(socket);
        socket.open(peer.url(), { { "Authorization", "Bearer tok" } });
        QTRY_VERIFY(!heard.errors.isEmpty());
        QCOMPARE(heard.errors, QList({ QAbstractSocket::ConnectionRefusedError }));
        QVERIFY(!heard.connected);
        QCOMPARE(socket.refusedStatus(), status < 0 ? std::nullopt : std::optional(status));
        QVERIFY(!socket.errorText().isEmpty());
        QVERIFY(!socket.sendText(QStringLiteral("x")));
        QTRY_VERIFY(peer.ended());
        QVERIFY(peer.request().startsWith("GET /live?a=1 HTTP/1.1\r\n"));
        QVERIFY(peer.request().contains("\r\nAuthorization: Bearer tok\r\n"));
    }

    // A header that would end its line early never reaches the wire.
    void headersWithLineBreaksAreRefused()
    {
        RawPeer peer(switching + "Sec-WebSocket-Accept: {accept}\r\n\r\n");
        LiveWebSocket socket;
        Heard heard;
        heard.listen(socket);
        socket.open(peer.url(), { { "Authorization", "Bearer a\r\nX-Injected: 1" } });
        QTRY_VERIFY(!heard.errors.isEmpty());
        QVERIFY(!heard.connected);
        QVERIFY(peer.request().isEmpty());
    }

    // What a peer sends after its upgrade, what the client hears of it and what it sends
    // back; every script ends with a close, the client's answer or its own.
    void framesFromThePeer_data()
    {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QStringList>("sentBack");
        QTest::addColumn<int>("closeCode");
        const QByteArray bye = closeFrame(1000);
        QTest::newRow("text and binary") << frame(0x1, "hi") + frame(0x2, QByteArray(70000, 'b')) + bye
                                         << QStringList { "text:hi", "binary:70000" } << QStringList { "close:1000" }
                                         << 1000;
        QTest::newRow("fragmented text, a ping between the fragments")
            << frame(0x1, "Hel", false) + frame(0x9, "p") + frame(0x0, "l", false) + frame(0x0, "o") + bye
            << QStringList { "text:Hello" } << QStringList { "pong:p", "close:1000" } << 1000;
        QTest::newRow("a character split across fragments")
            << frame(0x1, "\xC3", false) + frame(0x0, "\xA9") + bye << QStringList { QString::fromUtf8("text:é") }
            << QStringList { "close:1000" } << 1000;
        QTest::newRow("ping answered") << frame(0x9, "abc") + frame(0xA, "unasked") + bye << QStringList {}
                                       << QStringList { "pong:abc", "close:1000" } << 1000;
        QTest::newRow("close with an application code")
            << closeFrame(4402, "usage") << QStringList {} << QStringList { "close:4402" } << 4402;
        QTest::newRow("close without a code") << frame(0x8, {}) << QStringList {} << QStringList { "close:" } << 1005;
        QTest::newRow("close mid-message") << frame(0x1, "unfinished", false) + closeFrame(1001) << QStringList {}
                                           << QStringList { "close:1001" } << 1001;
        QTest::newRow("frame over the size limit") << bareHeader(0x2, quint64(LiveWebSocket::maxMessageBytes) + 1)
                                                   << QStringList {} << QStringList { "close:1009" } << 1009;
        QTest::newRow("fragments over the size limit together")
            << frame(0x2, QByteArray(100, 'a'), false) + bareHeader(0x0, quint64(LiveWebSocket::maxMessageBytes) - 99)
            << QStringList {} << QStringList { "close:1009" } << 1009;
        QTest::newRow("a length of 2^63")
            << bareHeader(0x2, quint64(1) << 63) << QStringList {} << QStringList { "close:1002" } << 1002;
        QTest::newRow("text that is not UTF-8") << frame(0x1, "ok") + frame(0x1, "\xC3\x28")
                                                << QStringList { "text:ok" } << QStringList { "close:1007" } << 1007;
        QTest::newRow("fragmented text that is not UTF-8") << frame(0x1, "\xED\xA0", false) + frame(0x0, "\x80")
                                                           << QStringList {} << QStringList { "close:1007" } << 1007;
        QTest::newRow("a masked frame") << frame(0x1, "x", true, true) << QStringList {} << QStringList { "close:1002" }
                                        << 1002;
        QTest::newRow("reserved bits") << frame(0x1, "x", true, false, 4) << QStringList {}
                                       << QStringList { "close:1002" } << 1002;
        QTest::newRow("an unknown opcode") << frame(0x3, "x") << QStringList {} << QStringList { "close:1002" } << 1002;
        QTest::newRow("continuation without a start")
            << frame(0x0, "x") << QStringList {} << QStringList { "close:1002" } << 1002;
        QTest::newRow("a new message inside a fragmented one")
            << frame(0x1, "a", false) + frame(0x2, "b") << QStringList {} << QStringList { "close:1002" } << 1002;
        QTest::newRow("a fragmented ping")
            << frame(0x9, "p", false) << QStringList {} << QStringList { "close:1002" } << 1002;
        QTest::newRow("a long ping") << frame(0x9, QByteArray(126, 'p')) << QStringList {}
                                     << QStringList { "close:1002" } << 1002;
        QTest::newRow("a close code never sent")
            << closeFrame(1005) << QStringList {} << QStringList { "close:1002" } << 1002;
        QTest::newRow("a close frame of one byte")
            << frame(0x8, "x") << QStringList {} << QStringList { "close:1002" } << 1002;
    }
    void framesFromThePeer()
    {
        QFETCH(QByteArray, frames);
        QFETCH(QStringList, heard);
        QFETCH(QStringList, sentBack);
        QFETCH(int, closeCode);
        // The frames come in the same write as the upgrade's answer.
        RawPeer peer(switching + "Sec-WebSocket-Accept: {accept}\r\n\r\n" + frames);
        LiveWebSocket socket;
        Heard what;
        what.listen(socket);
        socket.open(peer.url(), {});
        QTRY_VERIFY(what.disconnected);
        QTRY_VERIFY(peer.ended());
        QVERIFY(what.connected);
        QVERIFY(what.errors.isEmpty());
        QCOMPARE(what.messages, heard);
        QCOMPARE(controlFrames(peer.received()), sentBack);
        QVERIFY(peer.allMasked());
        QCOMPARE(socket.closeCode(), std::optional(closeCode));
    }

    // Over TLS the client trusts what the system trusts, and the name it asked for.
    void encryptedConnectionsVerifyThePeer_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("connects");
        QTest::newRow("trusted, its name") << true << "localhost" << true;
        QTest::newRow("not trusted") << false << "localhost" << false;
        QTest::newRow("trusted, another name") << true << "127.0.0.1" << false;
    }
    void encryptedConnectionsVerifyThePeer()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, host);
        QFETCH(bool, connects);
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        const QSslCertificate certificate(QByteArray(testCertificate), QSsl::Pem);
        QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
        serverSide.setLocalCertificate(certificate);
        serverSide.setPrivateKey(QSslKey(QByteArray(testKey), QSsl::Ec, QSsl::Pem));
        QWebSocketServer server(QStringLiteral("tls"), QWebSocketServer::SecureMode);
        server.setSslConfiguration(serverSide);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        std::unique_ptr<QWebSocket> accepted;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            accepted.reset(server.nextPendingConnection());
            connect(accepted.get(), &QWebSocket::textMessageReceived, this,
                [&](const QString& text) { accepted->sendTextMessage(text + QStringLiteral(" back")); });
        });

        // The client's sockets take the default configuration as they are made.
        const QSslConfiguration systemDefault = QSslConfiguration::defaultConfiguration();
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(systemDefault); });
        if (trusted) {
            QSslConfiguration withTheTestAuthority = systemDefault;
            withTheTestAuthority.addCaCertificate(certificate);
            QSslConfiguration::setDefaultConfiguration(withTheTestAuthority);
        }
        LiveWebSocket socket;
        Heard heard;
        heard.listen(socket);
        socket.open(QUrl(QStringLiteral("wss://%1:%2/live").arg(host).arg(server.serverPort())), {});
        if (!connects) {
            QTRY_VERIFY(!heard.errors.isEmpty());
            QCOMPARE(heard.errors.first(), QAbstractSocket::SslHandshakeFailedError);
            QVERIFY(!heard.connected);
            return;
        }
        QTRY_VERIFY(heard.connected);
        QVERIFY(socket.sendText(QStringLiteral("over TLS")));
        QTRY_COMPARE(heard.messages, QStringList { QStringLiteral("text:over TLS back") });
        socket.close();
        QTRY_VERIFY(heard.disconnected);
        QCOMPARE(socket.closeCode(), std::optional(1000));
    }

    // Each frame its own key; a connection that ends without a close frame says so.
    void sendsMaskedFramesAndSeesADrop()
    {
        RawPeer peer(switching + "Sec-WebSocket-Accept: {accept}\r\n\r\n");
        LiveWebSocket socket;
        Heard heard;
        heard.listen(socket);
        socket.open(peer.url(), {});
        QTRY_VERIFY(heard.connected);
        QVERIFY(socket.sendBinary({ QByteArray(3200, '\x01'), QByteArray(10, '\x02'), QByteArray(200, '\x03') }));
        QVERIFY(socket.sendText(QStringLiteral("last")));
        QTRY_COMPARE(peer.received().size(), 4);
        const auto& frames = peer.received();
        QVERIFY(peer.allMasked());
        QCOMPARE(frames[0].payload, QByteArray(3200, '\x01'));
        QCOMPARE(frames[1].payload, QByteArray(10, '\x02'));
        QCOMPARE(frames[2].payload, QByteArray(200, '\x03'));
        QCOMPARE(frames[3].payload, QByteArray("last"));
        QCOMPARE(frames[3].opcode, 0x1);
        QSet<quint32> keys;
        for (const auto& f : frames)
            keys.insert(f.key);
        QCOMPARE(keys.size(), 4);

        peer.drop();
        QTRY_VERIFY(heard.disconnected);
        QCOMPARE(heard.errors, QList({ QAbstractSocket::RemoteHostClosedError }));
        QCOMPARE(socket.closeCode(), std::optional(int(LiveWebSocket::closeAbnormal)));
        QVERIFY(!socket.sendText(QStringLiteral("after")));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveWebSocket)

} // namespace LiveWebSocketTests

#include "tst_LiveWebSocket.moc"
