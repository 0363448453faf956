#include "LocalHttpServer.h"

#include "Linux/Desktop/LoopbackPeer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <unistd.h>

namespace quorvik::localbackend {

struct LocalHttpServer::Connection {
    QPointer<QTcpSocket> socket;
    bool busy = false; // a request is being answered
    std::optional<LocalHttpHead> head;
    // The bytes of a refused body still to be read and dropped before the refusal
    // goes out: a client still sending would otherwise lose the answer to a reset.
    qint64 discarding = 0;
    std::optional<LocalHttpResponse> refusal;
    // Lives as long as the connection: an answer that comes after it closed is dropped.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

LocalHttpServer::LocalHttpServer(Handlers handlers, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
    , m_webSockets(new QWebSocketServer(QStringLiteral("quorvik-local-backend"), QWebSocketServer::NonSecureMode, this))
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &LocalHttpServer::onNewWebSocket);
    // A handshake that failed leaves no socket behind: its request goes with it.
    connect(m_webSockets, &QWebSocketServer::serverError, this, [this] {
        if (!m_pendingUpgrades.empty())
            m_pendingUpgrades.pop_front();
    });
}

LocalHttpServer::~LocalHttpServer()
{
    for (auto& [socket, connection] : m_connections) {
        *connection->alive = false;
        socket->disconnect(this);
        socket->abort();
    }
}

bool LocalHttpServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Another user's process on this machine is not served at all.
        if (LoopbackPeer::owner(socket->peerPort(), socket->localPort()) != unsigned(::getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* raw = connection.get();
        m_connections[socket] = std::move(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { process(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (const auto it = m_connections.find(socket); it != m_connections.end()) {
                *it->second->alive = false;
                m_connections.erase(it);
            }
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            process(raw);
    }
}

void LocalHttpServer::process(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    if (!socket)
        return;
    if (connection->refusal) {
        const qint64 dropped = socket->skip(std::min(connection->discarding, socket->bytesAvailable()));
        connection->discarding -= std::max<qint64>(dropped, 0);
        if (connection->discarding == 0) {
            const LocalHttpResponse refusal = *connection->refusal;
            connection->refusal.reset();
            finish(connection, refusal, true);
        }
        return;
    }
    if (connection->busy)
        return;

    if (!connection->head) {
        // Peeked, not read: an accepted upgrade hands the bytes on as they came.
        const QByteArray peeked
            = socket->peek(std::min<qint64>(socket->bytesAvailable(), LocalHttpHead::maxHeadBytes + 4));
        LocalHttpHead::Failure failure {};
        auto head = LocalHttpHead::parse(peeked, &failure);
        if (!head) {
            switch (failure) {
            case LocalHttpHead::Failure::incomplete:
                return;
            case LocalHttpHead::Failure::tooLarge:
                finish(
                    connection, LocalHttpResponse::error(431, QStringLiteral("The request head is too large.")), true);
                return;
            case LocalHttpHead::Failure::chunked:
                finish(connection,
                    LocalHttpResponse::error(411, QStringLiteral("A request body needs a Content-Length.")), true);
                return;
            case LocalHttpHead::Failure::malformed:
                finish(connection, LocalHttpResponse::error(400, QStringLiteral("Malformed HTTP request.")), true);
                return;
            }
        }
        if (head->request.isWebSocketUpgrade() && head->contentLength == 0) {
            if (const auto refusal = m_handlers.refuseUpgrade(head->request)) {
                socket->read(head->headLength);
                finish(connection, *refusal, true);
                return;
            }
            m_pendingUpgrades.push_back(head->request);
            *connection->alive = false;
            socket->disconnect(this);
            auto owned = std::move(m_connections[socket]);
            m_connections.erase(socket);
            m_webSockets->handleConnection(socket);
            return;
        }
        if (head->contentLength > m_handlers.bodyLimit(head->request)) {
            const auto tooLarge = LocalHttpResponse::error(413, QStringLiteral("The request body is too large."));
            if (head->contentLength > maxDiscardedBody) {
                finish(connection, tooLarge, true);
                return;
            }
            connection->refusal = tooLarge;
            connection->discarding = head->headLength + head->contentLength;
            process(connection);
            return;
        }
        connection->head = std::move(head);
    }

    if (socket->bytesAvailable() < connection->head->headLength + connection->head->contentLength)
        return;
    socket->read(connection->head->headLength);
    LocalHttpRequest request = std::move(connection->head->request);
    request.body = socket->read(connection->head->contentLength);
    connection->head.reset();
    connection->busy = true;

    const bool closeAfter = request.wantsClose();
    const std::weak_ptr<bool> alive = connection->alive;
    QPointer<LocalHttpServer> self(this);
    auto answered = std::make_shared<bool>(false);
    m_handlers.handle(std::move(request), [self, connection, alive, closeAfter, answered](const LocalHttpResponse& r) {
        if (*answered)
            return;
        *answered = true;
        const auto living = alive.lock();
        if (!self || !living || !*living)
            return;
        self->finish(connection, r, closeAfter);
    });
}

void LocalHttpServer::finish(Connection* connection, const LocalHttpResponse& response, bool closeAfter)
{
    QTcpSocket* socket = connection->socket;
    if (!socket)
        return;
    socket->write(response.serialized(closeAfter));
    if (closeAfter) {
        // Whatever else the client sent is not read: the connection ends here.
        connection->busy = true;
        socket->disconnectFromHost();
        return;
    }
    connection->busy = false;
    if (socket->bytesAvailable() > 0)
        process(connection);
}

void LocalHttpServer::onNewWebSocket()
{
    while (QWebSocket* socket = m_webSockets->nextPendingConnection()) {
        LocalHttpRequest request;
        if (!m_pendingUpgrades.empty()) {
            request = std::move(m_pendingUpgrades.front());
            m_pendingUpgrades.pop_front();
        }
        m_handlers.webSocket(socket, std::move(request));
    }
}

} // namespace quorvik::localbackend
