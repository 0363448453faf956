#pragma once

#include "LocalHttpRequest.h"
#include "LocalHttpResponse.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace quorvik::localbackend {

// HTTP/1.1 on 127.0.0.1 only, for the processes of the user it runs as (LoopbackPeer):
// one request at a time per connection, keep-alive,
// bodies by Content-Length up to the limit the owner gives for the request (a larger
// one is refused with 413 before it is read), and the WebSocket upgrade handed on
// untouched once the owner accepted it.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using Respond = std::function<void(const LocalHttpResponse&)>;
    struct Handlers {
        // The largest body this request may carry.
        std::function<qint64(const LocalHttpRequest&)> bodyLimit;
        // Answers the request, now or later, by calling `respond` once.
        std::function<void(LocalHttpRequest, Respond)> handle;
        // A refusal of the upgrade, or nothing to accept it.
        std::function<std::optional<LocalHttpResponse>(const LocalHttpRequest&)> refuseUpgrade;
        // An accepted upgrade's socket, with the request that asked for it.
        std::function<void(QWebSocket*, LocalHttpRequest)> webSocket;
    };

    // A body refused as too large is read and dropped up to this size before the
    // answer; a larger one is answered at once and the connection closed.
    static constexpr qint64 maxDiscardedBody = qint64(256) << 20;

    explicit LocalHttpServer(Handlers handlers, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on 127.0.0.1 at that port (0: one the system picks).
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

private:
    struct Connection;

    void onNewConnection();
    void onNewWebSocket();
    void process(Connection* connection);
    void finish(Connection* connection, const LocalHttpResponse& response, bool closeAfter);

    Handlers m_handlers;
    QTcpServer m_server;
    QWebSocketServer* m_webSockets;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    std::deque<LocalHttpRequest> m_pendingUpgrades;
};

} // namespace quorvik::localbackend
