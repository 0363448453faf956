#pragma once

#include "LocalHttpRequest.h"
#include "LocalHttpResponse.h"

#include "Utilities/ContinuousClock.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <tl/expected.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace quorvik {
class ContinuousTimer;
}

namespace quorvik::localbackend {

// HTTP/1.1 on 127.0.0.1 only, for the processes of the user it runs as (LoopbackPeer),
// and only for requests addressed to 127.0.0.1:<port> or localhost:<port> (the Host a
// page on another name that resolves here would send is refused with 421). One request
// at a time per connection, keep-alive, bodies by Content-Length.
//
// Nothing of a body is read before the owner allowed it from the head alone (route,
// method, token): a refusal goes out at once, and the body that follows is read and
// dropped, never kept. An allowed body is held in memory up to a budget all connections
// share, or streamed to a private file (`Admission::toFile`). Each socket reads at most
// `Limits::readBufferBytes` ahead of the server. A head must arrive within
// `headTimeout`, a kept-alive connection may wait `idleTimeout` for its next request,
// and a body may stall that long; the number of connections is capped in all and per
// peer address (below the descriptor limit), and at the cap the connection that has
// waited longest without a request in progress makes room for the new one. The
// WebSocket upgrade is handed on untouched once the owner accepted it.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using Respond = std::function<void(const LocalHttpResponse&)>;
    // How an allowed request's body is taken.
    struct Admission {
        qint64 bodyLimit = 0; // a larger body is refused with 413
        bool toFile = false; // into a private file (`LocalHttpRequest::bodyFile`), not memory
    };
    struct Handlers {
        // Decided from the head alone, before any of the body is read: the refusal, or how the body is taken.
        std::function<tl::expected<Admission, LocalHttpResponse>(const LocalHttpRequest&)> admit;
        // Answers the request, now or later, by calling `respond` once.
        std::function<void(LocalHttpRequest, Respond)> handle;
        // A refusal of the upgrade, or nothing to accept it.
        std::function<std::optional<LocalHttpResponse>(const LocalHttpRequest&)> refuseUpgrade;
        // An accepted upgrade's socket, with the request that asked for it.
        std::function<void(QWebSocket*, LocalHttpRequest)> webSocket;
    };
    struct Limits {
        std::chrono::milliseconds headTimeout { 10'000 };
        std::chrono::milliseconds idleTimeout { 30'000 };
        int maxConnections = 64; // lowered to what the descriptor limit leaves room for
        int maxConnectionsPerPeer = 48;
        qint64 maxHeldBodyBytes = qint64(32) << 20; // bodies in memory, all connections together
        qint64 readBufferBytes = qint64(64) << 10;
        QString spoolFolder; // where `toFile` bodies go; the owner makes it private
        // The clock and the one timer of the time-outs; the continuous clock and a real timer unless given.
        std::function<ContinuousInstant()> clock;
        std::function<std::unique_ptr<ContinuousTimer>()> makeTimer;
    };

    // A refused body is read and dropped up to this size after the answer; a larger
    // one is answered and the connection closed at once.
    static constexpr qint64 maxDiscardedBody = qint64(256) << 20;

    LocalHttpServer(Handlers handlers, Limits limits, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on 127.0.0.1 at that port (0: one the system picks).
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    // The connection cap in force (the limit, or less when descriptors are short).
    int maxConnections() const { return m_maxConnections; }
    int openConnections() const { return int(m_connections.size()) + m_upgraded; }

private:
    struct Connection;

    void onNewConnection();
    void onNewWebSocket();
    void process(Connection* connection);
    // Reads the head at the start of the socket; false while there is none yet or it was refused.
    bool takeHead(Connection* connection);
    bool takeBody(Connection* connection);
    // Sends the answer; with `closeAfter` the connection ends once a refused body is dropped.
    void finish(Connection* connection, const LocalHttpResponse& response, bool closeAfter);
    void refuse(Connection* connection, const LocalHttpResponse& response, qint64 bodyAfterHead);
    void drop(Connection* connection);
    bool makeRoomFor(const QString& peer);
    void setDeadline(Connection* connection, std::optional<std::chrono::milliseconds> after);
    void armTimer();
    void onTimer();
    bool hostIsOurs(const QByteArray& host) const;

    Handlers m_handlers;
    Limits m_limits;
    QTcpServer m_server;
    QWebSocketServer* m_webSockets;
    std::unique_ptr<ContinuousTimer> m_timer;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    std::deque<LocalHttpRequest> m_pendingUpgrades;
    int m_maxConnections = 0;
    int m_upgraded = 0; // sockets handed to the WebSocket server, still open
    qint64 m_heldBytes = 0;
};

} // namespace quorvik::localbackend
