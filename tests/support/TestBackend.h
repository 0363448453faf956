#pragma once

#include "Backend/HttpMessage.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocketProtocol>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace quorvik::test {

// One request as the test backend received it.
struct RecordedRequest {
    QByteArray method;
    QString path; // as sent, percent-encoding kept
    QString rawQuery; // as sent, without the "?"
    HttpHeaders headers;
    QByteArray body;

    QUrlQuery query() const { return QUrlQuery(rawQuery); }
    // A query item's first value, percent-decoded.
    QString queryValue(const QString& key) const;
    QByteArray header(const QByteArray& name) const { return headers.value(name); }
    // The body as a JSON object (empty when it is not one), or as any JSON document.
    QJsonObject json() const;
    QJsonDocument jsonDocument() const;
};

// What the backend does with a request of a route.
struct ScriptedReply {
    enum class Kind {
        answer, // status, headers, body (after `delay`; in `chunks` pieces when trickling)
        stall, // never answers; the connection stays open
        held, // waits, the connection open, until the test answers it (`answerHeld`)
        drop, // closes the connection without answering
        dropMidBody, // sends the head and half the body, then closes
    };

    Kind kind = Kind::answer;
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    std::chrono::milliseconds delay { 0 };
    // When set, the body goes out in `chunks` pieces this far apart.
    std::chrono::milliseconds chunkInterval { 0 };
    int chunks = 1;

    static ScriptedReply empty(int status);
    static ScriptedReply text(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static ScriptedReply json(int status, const QJsonObject& object);
    static ScriptedReply json(int status, const QJsonArray& array);
    static ScriptedReply json(int status, QByteArray jsonText);
    static ScriptedReply redirect(int status, QByteArray location);
    static ScriptedReply stall();
    static ScriptedReply held();
    static ScriptedReply drop();
    static ScriptedReply dropMidBody(int status, QByteArray body);

    ScriptedReply& after(std::chrono::milliseconds wait);
    ScriptedReply& withHeader(const QByteArray& name, const QByteArray& value);
    ScriptedReply& trickled(int pieces, std::chrono::milliseconds interval);
};

// One frame of the live socket.
struct LiveFrame {
    bool binary = false;
    QByteArray data; // the bytes of a binary frame, the UTF-8 of a text frame

    QString text() const { return QString::fromUtf8(data); }
    QJsonObject json() const;
    // The "type" of a JSON text frame, or an empty string.
    QString type() const { return json().value(QStringLiteral("type")).toString(); }
};

// A scriptable stand-in for the backend on 127.0.0.1 (a free port picked by the
// system). It speaks HTTP/1.1 with keep-alive, records every request and answers
// each route (method + path) with what the test scripted; an unscripted route gets
// 404. GET on the live path "/transcribe-stream" with an upgrade becomes a
// WebSocket unless a route for it is scripted (which is how a test refuses the
// upgrade); the backend records the frames it receives and sends what the test
// scripts.
//
//     TestBackend backend;
//     backend.route("POST", "/functions/v1/transcribe", ScriptedReply::json(200, answer));
//     ... send a request to backend.url("/functions/v1/transcribe") ...
//     QCOMPARE(backend.requests("POST", "/functions/v1/transcribe").size(), 1);
class TestBackend : public QObject {
    Q_OBJECT
public:
    static constexpr const char* livePath = "/transcribe-stream";

    explicit TestBackend(QObject* parent = nullptr);
    ~TestBackend() override;

    bool isListening() const;
    quint16 port() const;
    // http://127.0.0.1:<port>
    QUrl baseURL() const;
    // The base URL with a path (and an optional "?query").
    QUrl url(const QString& pathAndQuery) const;
    // ws://127.0.0.1:<port>/transcribe-stream
    QUrl liveURL() const;

    // Points the program's backend settings (QUORVIK_BACKEND_URL, QUORVIK_FUNCTIONS_URL)
    // at this backend until it is destroyed.
    void installAsBackend();

    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;
    // The standing answer of a route.
    void route(const QByteArray& method, const QString& path, ScriptedReply reply);
    void route(const QByteArray& method, const QString& path, Handler handler);
    // A one-time answer, used before the standing one; several are used in order.
    void enqueue(const QByteArray& method, const QString& path, ScriptedReply reply);
    void clearRoutes();

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requests(const QByteArray& method, const QString& path) const;
    // The last request of a route (an empty record when there was none).
    RecordedRequest lastRequest(const QByteArray& method, const QString& path) const;
    // Waits (running the event loop) until this many requests have arrived in all.
    bool waitForRequests(int count, int timeoutMs = 20000);
    void clearRequests() { m_requests.clear(); }
    // Open TCP connections (the live socket's included).
    int openConnections() const;

    // Held exchanges (`ScriptedReply::held`) still open, oldest first.
    int heldCount() const;
    // Answers the oldest held exchange with `reply` (any kind but `held`); false when
    // none is waiting.
    bool answerHeld(const ScriptedReply& reply);

    // Refuses the live upgrade with a plain HTTP answer.
    void refuseLiveUpgrade(int status, QByteArray body = {});
    // Takes live upgrades again after a refusal.
    void acceptLiveUpgrade();

    // Live socket. Connections are numbered in the order they were made; -1 is the latest.
    using LiveResponder = std::function<QStringList(const LiveFrame&)>;
    // Called for every frame received; the texts it returns are sent back as text frames.
    void setLiveResponder(LiveResponder responder);
    // Answers every text frame whose "type" is `type` with these text frames.
    void replyToLiveType(const QString& type, QStringList frames);

    int liveConnectionCount() const { return int(m_live.size()); }
    bool isLiveConnected(int connection = -1) const;
    RecordedRequest liveUpgradeRequest(int connection = -1) const;
    QList<LiveFrame> liveFrames(int connection = -1) const;
    bool waitForLiveConnections(int count, int timeoutMs = 5000);
    bool waitForLiveFrames(int count, int connection = -1, int timeoutMs = 5000);
    // Waits until a text frame of that "type" has arrived on the connection.
    bool waitForLiveType(const QString& type, int connection = -1, int timeoutMs = 5000);
    void sendLiveText(const QString& text, int connection = -1);
    void sendLiveJson(const QJsonObject& object, int connection = -1);
    void sendLiveBinary(const QByteArray& bytes, int connection = -1);
    void closeLive(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal, const QString& reason = {},
        int connection = -1);
    // Closes the live connection's TCP socket without a closing handshake.
    void dropLive(int connection = -1);

signals:
    void requestReceived(int index);
    void liveConnected(int connection);
    void liveFrameReceived(int connection, int frame);

private:
    struct Connection;
    struct Live {
        RecordedRequest upgrade;
        QPointer<QWebSocket> socket;
        QList<LiveFrame> frames;
    };
    struct Route {
        std::deque<ScriptedReply> once;
        std::optional<Handler> standing;
    };

    void onNewConnection();
    void onNewLiveSocket();
    void process(Connection* connection);
    void answer(Connection* connection, const RecordedRequest& request, const ScriptedReply& reply);
    void writeAnswer(Connection* connection, const ScriptedReply& reply, bool closeAfter);
    void finishExchange(Connection* connection, bool closeAfter);
    void closeConnection(Connection* connection, bool abort);
    ScriptedReply replyFor(const RecordedRequest& request);
    Live* live(int connection);
    const Live* live(int connection) const;

    QTcpServer m_server;
    QWebSocketServer* m_webSockets;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    QHash<QString, Route> m_routes;
    QList<RecordedRequest> m_requests;
    std::deque<RecordedRequest> m_pendingUpgrades;
    std::deque<std::pair<QPointer<QTcpSocket>, bool>> m_held; // socket, close after
    std::deque<Live> m_live;
    LiveResponder m_liveResponder;
    QHash<QString, QStringList> m_liveTypeReplies;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_savedEnvironment;
};

} // namespace quorvik::test
