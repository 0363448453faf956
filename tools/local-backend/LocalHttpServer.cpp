/*
 * Accepts loopback connections, reads one request at a time from each and passes it to the
 * handlers, all driven by socket signals and one shared timer. process() moves a connection from
 * head to body to busy; the handler's reply comes back through finish(), which either closes or
 * waits for the next request, while refuse() answers early and drains the rest. m_connections owns
 * the per-socket state and m_heldBytes is the memory promised to bodies; whatever removes a
 * connection must give its share back. Call listen() first, since it settles the connection
 * limits.
 */
#include "LocalHttpServer.h"

#include "SpooledBody.h"

#include "Linux/Desktop/LoopbackPeer.h"
#include "Utilities/ContinuousTimer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace quorvik::localbackend {

namespace {

// Descriptors the process needs besides its connections: the event loop, the store,
// the listening socket, a model file being loaded, the live sockets' threads.
constexpr int kReservedDescriptors = 32;

} // namespace

struct LocalHttpServer::Connection {
    enum class State {
        head, // waiting for a request's head (`idle`: no byte of it yet)
        body, // an allowed body arriving
        busy, // the owner is answering
        draining, // refused: what is left of the request is read and dropped, then it closes
        closing, // the last answer going out
    };
    QPointer<QTcpSocket> socket;
    QString peer;
    State state = State::head;
    // False on a new connection too, so one that never sends a byte gets a 408, while an idle one
    // is closed without an answer.
    bool idle = false;
    // Set on accept and again when an answer is written; makeRoomFor() drops the earliest first.
    ContinuousInstant waitingSince {};
    // Empty while the handler works: its time is not limited here.
    std::optional<ContinuousInstant> deadline;
    std::optional<LocalHttpHead> head;
    qint64 remaining = 0; // body bytes still to come, or to drop
    QByteArray body;
    std::shared_ptr<SpooledBody> spool;
    // Kept while the handler answers, and given back by finish(), refuse(), drop() or the
    // disconnect handler.
    qint64 reserved = 0; // of the shared budget, for `body`
    // Lives as long as the connection: an answer that comes after it closed is dropped.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // body and busy are left out: a request under way is not sacrificed for a new connection.
    bool waiting() const { return state == State::head || state == State::draining || state == State::closing; }
};

LocalHttpServer::LocalHttpServer(Handlers handlers, Limits limits, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
    , m_limits(std::move(limits))
    , m_webSockets(new QWebSocketServer(QStringLiteral("quorvik-local-backend"), QWebSocketServer::NonSecureMode, this))
{
    if (!m_limits.clock)
        m_limits.clock = [] { return ContinuousClock::now(); };
    m_timer = m_limits.makeTimer ? m_limits.makeTimer() : std::make_unique<ContinuousTimer>();
    connect(m_timer.get(), &ContinuousTimer::timeout, this, &LocalHttpServer::onTimer);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
    // Out of descriptors, QTcpServer stops accepting for good: try again shortly.
    connect(&m_server, &QTcpServer::acceptError, this,
        [this] { QTimer::singleShot(std::chrono::milliseconds(100), this, [this] { m_server.resumeAccepting(); }); });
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
        // Before abort(), which can emit disconnected at once: that handler would erase from
        // m_connections during this loop.
        socket->disconnect(this);
        socket->abort();
    }
}

bool LocalHttpServer::listen(quint16 port)
{
    rlimit limit {};
    int room = m_limits.maxConnections;
    // With a limit of 1024 descriptors, (1024 - 32) / 2 leaves room for 496 connections. The inner
    // min keeps the unsigned subtraction from wrapping when the limit is below 32.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room = int(std::min<rlim_t>(
            rlim_t(room), (limit.rlim_cur - std::min<rlim_t>(limit.rlim_cur, kReservedDescriptors)) / 2));
    // A socket and a spooled body's file each.
    m_maxConnections = std::max(1, room);
    m_limits.maxConnectionsPerPeer = std::clamp(m_limits.maxConnectionsPerPeer, 1, m_maxConnections);
    return m_server.listen(QHostAddress::LocalHost, port);
}

// The port must be there: on port 8080 "LocalHost:8080" passes, "localhost" alone does not. A page
// that reaches this port under another domain name is turned away by this test.
bool LocalHttpServer::hostIsOurs(const QByteArray& host) const
{
    const QByteArray port = ':' + QByteArray::number(m_server.serverPort());
    const QByteArray lower = host.toLower();
    return lower == "127.0.0.1" + port || lower == "localhost" + port;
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
        const QString peer = socket->peerAddress().toString();
        if (!makeRoomFor(peer)) {
            LocalHttpResponse busy = LocalHttpResponse::error(503, QStringLiteral("Too many connections."));
            busy.headers.set("Retry-After", "1");
            socket->write(busy.serialized(true));
            // No Connection is made for this socket, so it has to delete itself once the answer is
            // out.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            continue;
        }
        // Unread bytes beyond this stay with the kernel and slow the sender. It must hold a whole
        // head, because takeHead() leaves an incomplete one in the buffer.
        socket->setReadBufferSize(m_limits.readBufferBytes);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->peer = peer;
        connection->waitingSince = m_limits.clock();
        Connection* raw = connection.get();
        m_connections[socket] = std::move(connection);
        setDeadline(raw, m_limits.headTimeout);
        // drop(), the upgrade and the destructor disconnect the socket from this object, so that
        // `raw` is not used after it is freed.
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { process(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (const auto it = m_connections.find(socket); it != m_connections.end()) {
                *it->second->alive = false;
                m_heldBytes -= it->second->reserved;
                m_connections.erase(it);
                armTimer();
            }
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected raise no signal of their own.
        if (socket->bytesAvailable() > 0)
            process(raw);
    }
}

// Drops waiting connections until both limits allow one more; false means that the candidates all
// have a request in progress, and the new connection gets a 503.
bool LocalHttpServer::makeRoomFor(const QString& peer)
{
    while (true) {
        const int total = openConnections();
        const int ofPeer = int(std::count_if(
            m_connections.begin(), m_connections.end(), [&](const auto& entry) { return entry.second->peer == peer; }));
        const bool totalFull = total >= m_maxConnections;
        if (!totalFull && ofPeer < m_limits.maxConnectionsPerPeer)
            return true;
        // The one that has waited longest without a request in progress goes.
        Connection* oldest = nullptr;
        for (const auto& [socket, connection] : m_connections) {
            // While only the peer's own limit is reached, only its connections are candidates;
            // once the total is full, any peer's may go.
            if (!connection->waiting() || (!totalFull && connection->peer != peer))
                continue;
            if (!oldest || connection->waitingSince < oldest->waitingSince)
                oldest = connection.get();
        }
        if (!oldest)
            return false;
        drop(oldest);
    }
}

void LocalHttpServer::drop(Connection* connection)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
        [connection](const auto& entry) { return entry.second.get() == connection; });
    if (it == m_connections.end())
        return;
    // Saved first, as erase() destroys the Connection and `connection` dangles from then on.
    QTcpSocket* socket = it->first;
    *connection->alive = false;
    m_heldBytes -= connection->reserved;
    m_connections.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    armTimer();
}

void LocalHttpServer::process(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    if (!socket)
        return;
    using State = Connection::State;
    switch (connection->state) {
    case State::draining: {
        // With 5000 bytes to drop and 1200 available, 3800 remain and the deadline starts anew.
        const qint64 dropped = socket->skip(std::min(connection->remaining, socket->bytesAvailable()));
        if (dropped > 0) {
            connection->remaining -= dropped;
            setDeadline(connection, m_limits.idleTimeout);
        }
        if (connection->remaining == 0) {
            connection->state = State::closing;
            socket->disconnectFromHost();
        }
        return;
    }
    case State::closing:
    // Bytes that arrive now stay in the socket buffer; finish() looks for them once the answer is
    // written.
    case State::busy:
        return;
    case State::head:
        // After false, `connection` may be gone, as an upgrade frees it: return without touching
        // it.
        if (!takeHead(connection))
            return;
        [[fallthrough]];
    case State::body:
        if (!takeBody(connection))
            return;
        break;
    }

    LocalHttpRequest request = std::move(connection->head->request);
    connection->head.reset();
    request.body = std::move(connection->body);
    connection->body = QByteArray();
    if (connection->spool) {
        connection->spool->finish();
        request.bodyFile = std::move(connection->spool);
    }
    connection->state = State::busy;
    setDeadline(connection, std::nullopt);

    const bool closeAfter = request.wantsClose();
    // The reply may come at once, much later or not at all, so nothing it captures keeps the
    // connection alive, and `connection` is used only after the checks on the server and `alive`.
    const std::weak_ptr<bool> alive = connection->alive;
    QPointer<LocalHttpServer> self(this);
    // Shared by all copies of the callback, so only the first reply counts.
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

// True means that the request is admitted and its body comes next. False means to wait for more
// bytes, or that the request was answered or handed over.
bool LocalHttpServer::takeHead(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    if (socket->bytesAvailable() == 0)
        return false;
    // The first byte of the next request starts the head deadline. Later bytes do not extend it,
    // so a head that trickles in still has to be complete in time.
    if (connection->idle) {
        connection->idle = false;
        setDeadline(connection, m_limits.headTimeout);
    }
    // Peeked, not read: an accepted upgrade hands the bytes on as they came.
    const QByteArray peeked = socket->peek(std::min<qint64>(socket->bytesAvailable(), LocalHttpHead::maxHeadBytes + 4));
    LocalHttpHead::Failure failure {};
    auto head = LocalHttpHead::parse(peeked, &failure);
    if (!head) {
        switch (failure) {
        case LocalHttpHead::Failure::incomplete:
            return false;
        case LocalHttpHead::Failure::tooLarge:
            // These failures leave the request's length unknown, so there is nothing to count down
            // in refuse(): the connection just closes.
            finish(connection, LocalHttpResponse::error(431, QStringLiteral("The request head is too large.")), true);
            return false;
        case LocalHttpHead::Failure::chunked:
            finish(connection, LocalHttpResponse::error(411, QStringLiteral("A request body needs a Content-Length.")),
                true);
            return false;
        case LocalHttpHead::Failure::malformed:
            finish(connection, LocalHttpResponse::error(400, QStringLiteral("Malformed HTTP request.")), true);
            return false;
        }
    }
    // The head has only been peeked at, so a refusal must drop it too: 300 bytes of head and 1000
    // of body make 1300.
    const qint64 wholeRequest = head->headLength + head->contentLength;
    const QByteArray host = head->request.header("Host");
    if (host.isEmpty()) {
        refuse(connection, LocalHttpResponse::error(400, QStringLiteral("The request names no Host.")), wholeRequest);
        return false;
    }
    if (!hostIsOurs(host)) {
        refuse(connection,
            LocalHttpResponse::error(
                421, QStringLiteral("This server answers only for 127.0.0.1:%1 and localhost:%1.").arg(port())),
            wholeRequest);
        return false;
    }
    if (head->request.isWebSocketUpgrade() && head->contentLength == 0) {
        if (const auto refusal = m_handlers.refuseUpgrade(head->request)) {
            refuse(connection, *refusal, head->headLength);
            return false;
        }
        // Queued before the handshake, so that onNewWebSocket() finds the request when the socket
        // comes out; the order of the queue is what pairs them.
        m_pendingUpgrades.push_back(head->request);
        *connection->alive = false;
        socket->disconnect(this);
        socket->setReadBufferSize(0); // frames are bounded by the WebSocket's own limits
        ++m_upgraded;
        connect(socket, &QObject::destroyed, this, [this] { --m_upgraded; });
        // Holds the Connection until this block is left, since the map entry is erased now.
        auto owned = std::move(m_connections[socket]);
        m_connections.erase(socket);
        armTimer();
        m_webSockets->handleConnection(socket);
        return false;
    }

    // Asked with the head alone, before any body byte is read, so the handler sets the size limit
    // and where the body goes.
    const auto admission = m_handlers.admit(head->request);
    if (!admission) {
        refuse(connection, admission.error(), wholeRequest);
        return false;
    }
    if (head->contentLength > admission->bodyLimit) {
        refuse(
            connection, LocalHttpResponse::error(413, QStringLiteral("The request body is too large.")), wholeRequest);
        return false;
    }
    if (head->contentLength > 0 && admission->toFile) {
        auto spool = SpooledBody::create(m_limits.spoolFolder);
        if (!spool) {
            refuse(connection, LocalHttpResponse::error(507, QStringLiteral("The body could not be stored.")),
                wholeRequest);
            return false;
        }
        connection->spool = std::move(*spool);
    } else if (head->contentLength > 0) {
        // The declared length is charged at once, not as bytes arrive, so that several bodies
        // growing together cannot pass the budget: with 8 MB allowed and 6 MB held, a 3 MB body
        // gets a 503.
        if (m_heldBytes + head->contentLength > m_limits.maxHeldBodyBytes) {
            LocalHttpResponse busy = LocalHttpResponse::error(503, QStringLiteral("The server is busy."));
            busy.headers.set("Retry-After", "1");
            refuse(connection, busy, wholeRequest);
            return false;
        }
        connection->reserved = head->contentLength;
        m_heldBytes += head->contentLength;
        connection->body.reserve(head->contentLength);
    }
    socket->skip(head->headLength);
    connection->remaining = head->contentLength;
    connection->head = std::move(head);
    connection->state = Connection::State::body;
    setDeadline(connection, m_limits.idleTimeout);
    return true;
}

bool LocalHttpServer::takeBody(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    bool progress = false;
    while (connection->remaining > 0 && socket->bytesAvailable() > 0) {
        // Stops at the body's end, so that the start of a following request stays in the buffer.
        const QByteArray chunk = socket->read(std::min(connection->remaining, socket->bytesAvailable()));
        if (chunk.isEmpty())
            break;
        connection->remaining -= chunk.size();
        progress = true;
        if (connection->spool) {
            if (!connection->spool->append(chunk)) {
                connection->spool.reset();
                // `remaining` was already lowered by this chunk, so it counts just the unread
                // rest.
                refuse(connection, LocalHttpResponse::error(507, QStringLiteral("The body could not be stored.")),
                    connection->remaining);
                return false;
            }
        } else {
            connection->body += chunk;
        }
    }
    if (progress)
        setDeadline(connection, m_limits.idleTimeout);
    return connection->remaining == 0;
}

// `bodyAfterHead` is what is still unread: from takeHead() it includes the head, from takeBody()
// it is the rest of the body.
void LocalHttpServer::refuse(Connection* connection, const LocalHttpResponse& response, qint64 bodyAfterHead)
{
    // The answer goes out now; the rest of the request is dropped as it comes, so that
    // a client still sending does not lose the answer to a reset.
    if (bodyAfterHead > maxDiscardedBody) {
        finish(connection, response, true);
        return;
    }
    m_heldBytes -= connection->reserved;
    connection->reserved = 0;
    connection->body = QByteArray();
    connection->head.reset();
    connection->socket->write(response.serialized(true));
    connection->state = Connection::State::draining;
    connection->remaining = bodyAfterHead;
    connection->waitingSince = m_limits.clock();
    setDeadline(connection, m_limits.idleTimeout);
    // The rest may have arrived already, and no further signal would come for it; with nothing
    // left, this closes the connection.
    process(connection);
}

void LocalHttpServer::finish(Connection* connection, const LocalHttpResponse& response, bool closeAfter)
{
    QTcpSocket* socket = connection->socket;
    if (!socket)
        return;
    m_heldBytes -= connection->reserved;
    connection->reserved = 0;
    socket->write(response.serialized(closeAfter));
    connection->waitingSince = m_limits.clock();
    if (closeAfter) {
        // Whatever else the client sent is not read: the connection ends here.
        connection->state = Connection::State::closing;
        setDeadline(connection, m_limits.idleTimeout);
        socket->disconnectFromHost();
        return;
    }
    connection->state = Connection::State::head;
    connection->idle = true;
    setDeadline(connection, m_limits.idleTimeout);
    // The next request may be in the buffer already and raise no new readyRead.
    if (socket->bytesAvailable() > 0)
        process(connection);
}

void LocalHttpServer::setDeadline(Connection* connection, std::optional<std::chrono::milliseconds> after)
{
    connection->deadline.reset();
    if (after)
        connection->deadline = m_limits.clock() + *after;
    armTimer();
}

void LocalHttpServer::armTimer()
{
    std::optional<ContinuousInstant> first;
    for (const auto& [socket, connection] : m_connections) {
        if (connection->deadline && (!first || *connection->deadline < *first))
            first = connection->deadline;
    }
    if (!first) {
        m_timer->stop();
        return;
    }
    // Rounded up so that the timer does not fire early and find nothing due: 1.4 ms becomes 2 ms.
    // A deadline already past gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*first - m_limits.clock());
    m_timer->start(std::max(wait, std::chrono::milliseconds(0)));
}

void LocalHttpServer::onTimer()
{
    const ContinuousInstant now = m_limits.clock();
    // Collected first, because finish() and drop() change m_connections; the QPointer and the new
    // lookup skip sockets that went in the meantime.
    std::vector<QPointer<QTcpSocket>> due;
    for (const auto& [socket, connection] : m_connections) {
        if (connection->deadline && *connection->deadline <= now)
            due.emplace_back(socket);
    }
    for (const QPointer<QTcpSocket>& socket : due) {
        const auto it = socket ? m_connections.find(socket) : m_connections.end();
        if (it == m_connections.end())
            continue;
        Connection* connection = it->second.get();
        using State = Connection::State;
        const bool awaitedHead = connection->state == State::head && !connection->idle;
        if (awaitedHead || connection->state == State::body) {
            // A request that does not come, or stops, is told why its connection ends.
            connection->spool.reset();
            finish(connection, LocalHttpResponse::error(408, QStringLiteral("The request took too long.")), true);
        } else {
            // Idle, draining and closing connections have no request waiting for an answer, so
            // they end without one.
            drop(connection);
        }
    }
    armTimer();
}

void LocalHttpServer::onNewWebSocket()
{
    while (QWebSocket* socket = m_webSockets->nextPendingConnection()) {
        // If no request is queued, the handler gets an empty one.
        LocalHttpRequest request;
        if (!m_pendingUpgrades.empty()) {
            request = std::move(m_pendingUpgrades.front());
            m_pendingUpgrades.pop_front();
        }
        m_handlers.webSocket(socket, std::move(request));
    }
}

} // namespace quorvik::localbackend
