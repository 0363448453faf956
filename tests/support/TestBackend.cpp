#include "support/TestBackend.h"

#include <algorithm>

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace quorvik::test {

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;

QString routeKey(const QByteArray& method, const QString& path)
{
    return QString::fromLatin1(method.toUpper()) + u' ' + path;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QJsonObject jsonObject(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

QString RecordedRequest::queryValue(const QString& key) const
{
    return query().queryItemValue(key, QUrl::FullyDecoded);
}

QJsonObject RecordedRequest::json() const
{
    return jsonObject(body);
}

QJsonDocument RecordedRequest::jsonDocument() const
{
    return QJsonDocument::fromJson(body);
}

QJsonObject LiveFrame::json() const
{
    return binary ? QJsonObject() : jsonObject(data);
}

ScriptedReply ScriptedReply::empty(int status)
{
    ScriptedReply reply;
    reply.status = status;
    return reply;
}

ScriptedReply ScriptedReply::text(int status, QByteArray body, QByteArray contentType)
{
    ScriptedReply reply = empty(status);
    reply.body = std::move(body);
    reply.headers.set("Content-Type", contentType);
    return reply;
}

ScriptedReply ScriptedReply::json(int status, const QJsonObject& object)
{
    return json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

ScriptedReply ScriptedReply::json(int status, const QJsonArray& array)
{
    return json(status, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

ScriptedReply ScriptedReply::json(int status, QByteArray jsonText)
{
    return text(status, std::move(jsonText), "application/json");
}

ScriptedReply ScriptedReply::redirect(int status, QByteArray location)
{
    ScriptedReply reply = empty(status);
    reply.headers.set("Location", location);
    return reply;
}

ScriptedReply ScriptedReply::stall()
{
    ScriptedReply reply;
    reply.kind = Kind::stall;
    return reply;
}

ScriptedReply ScriptedReply::held()
{
    ScriptedReply reply;
    reply.kind = Kind::held;
    return reply;
}

ScriptedReply ScriptedReply::drop()
{
    ScriptedReply reply;
    reply.kind = Kind::drop;
    return reply;
}

ScriptedReply ScriptedReply::dropMidBody(int status, QByteArray body)
{
    ScriptedReply reply = text(status, std::move(body));
    reply.kind = Kind::dropMidBody;
    return reply;
}

ScriptedReply& ScriptedReply::after(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

ScriptedReply& ScriptedReply::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.set(name, value);
    return *this;
}

ScriptedReply& ScriptedReply::trickled(int pieces, std::chrono::milliseconds interval)
{
    chunks = std::max(1, pieces);
    chunkInterval = interval;
    return *this;
}

// One TCP connection that speaks HTTP: one request at a time, read only once it is
// complete, so that a live upgrade can hand the untouched bytes to the WebSocket server.
struct TestBackend::Connection {
    QPointer<QTcpSocket> socket;
    bool busy = false;
    qsizetype headLength = -1;
    qsizetype contentLength = 0;
    RecordedRequest request;
};

TestBackend::TestBackend(QObject* parent)
    : QObject(parent)
    , m_webSockets(new QWebSocketServer(QStringLiteral("TestBackend"), QWebSocketServer::NonSecureMode, this))
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestBackend::onNewConnection);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &TestBackend::onNewLiveSocket);
    m_server.listen(QHostAddress::LocalHost, 0);
}

TestBackend::~TestBackend()
{
    for (const auto& [name, value] : m_savedEnvironment) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    for (auto& entry : m_live) {
        if (entry.socket)
            entry.socket->abort();
    }
    for (auto& [socket, connection] : m_connections) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool TestBackend::isListening() const
{
    return m_server.isListening();
}

quint16 TestBackend::port() const
{
    return m_server.serverPort();
}

QUrl TestBackend::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl TestBackend::url(const QString& pathAndQuery) const
{
    return QUrl(baseURL().toString() + pathAndQuery);
}

QUrl TestBackend::liveURL() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port()) + QLatin1String(livePath));
}

void TestBackend::installAsBackend()
{
    const QByteArray base = baseURL().toString().toUtf8();
    for (const char* name : { "QUORVIK_BACKEND_URL", "QUORVIK_FUNCTIONS_URL", "QUORVIK_WEBSITE_URL" }) {
        const bool alreadySaved = std::any_of(m_savedEnvironment.begin(), m_savedEnvironment.end(),
            [&](const auto& saved) { return saved.first == name; });
        if (!alreadySaved) {
            m_savedEnvironment.append(
                { name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt });
        }
        qputenv(name, base);
    }
}

void TestBackend::route(const QByteArray& method, const QString& path, ScriptedReply reply)
{
    route(method, path, [reply](const RecordedRequest&) { return reply; });
}

void TestBackend::route(const QByteArray& method, const QString& path, Handler handler)
{
    m_routes[routeKey(method, path)].standing = std::move(handler);
}

void TestBackend::enqueue(const QByteArray& method, const QString& path, ScriptedReply reply)
{
    m_routes[routeKey(method, path)].once.push_back(std::move(reply));
}

void TestBackend::clearRoutes()
{
    m_routes.clear();
}

QList<RecordedRequest> TestBackend::requests(const QByteArray& method, const QString& path) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest& request : m_requests) {
        if (request.method == method.toUpper() && request.path == path)
            found.append(request);
    }
    return found;
}

RecordedRequest TestBackend::lastRequest(const QByteArray& method, const QString& path) const
{
    const auto found = requests(method, path);
    return found.isEmpty() ? RecordedRequest() : found.last();
}

bool TestBackend::waitForRequests(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

int TestBackend::openConnections() const
{
    int open = 0;
    for (const auto& [socket, connection] : m_connections)
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    for (const Live& entry : m_live)
        open += entry.socket && entry.socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void TestBackend::refuseLiveUpgrade(int status, QByteArray body)
{
    route("GET", QLatin1String(livePath), ScriptedReply::text(status, std::move(body)));
}

void TestBackend::acceptLiveUpgrade()
{
    m_routes.remove(routeKey("GET", QLatin1String(livePath)));
}

ScriptedReply TestBackend::replyFor(const RecordedRequest& request)
{
    const auto it = m_routes.find(routeKey(request.method, request.path));
    if (it == m_routes.end())
        return ScriptedReply::json(404, QByteArray(R"({"error":"no route"})"));
    if (!it->once.empty()) {
        ScriptedReply reply = std::move(it->once.front());
        it->once.pop_front();
        return reply;
    }
    if (it->standing)
        return (*it->standing)(request);
    return ScriptedReply::json(404, QByteArray(R"({"error":"no route"})"));
}

void TestBackend::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* raw = connection.get();
        m_connections[socket] = std::move(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { process(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            process(raw);
    }
}

void TestBackend::process(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    if (!socket || connection->busy)
        return;

    if (connection->headLength < 0) {
        const QByteArray peeked = socket->peek(std::min<qint64>(socket->bytesAvailable(), kMaxHeadBytes));
        const qsizetype end = peeked.indexOf("\r\n\r\n");
        if (end < 0) {
            if (peeked.size() >= kMaxHeadBytes)
                closeConnection(connection, true);
            return;
        }
        RecordedRequest request;
        const QList<QByteArray> lines = peeked.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const qsizetype question = target.indexOf('?');
        request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
        request.rawQuery = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        connection->headLength = end + 4;
        connection->contentLength = request.header("Content-Length").toLongLong();

        const bool upgrade = request.method == "GET" && request.path == QLatin1String(livePath)
            && request.header("Upgrade").toLower().contains("websocket")
            && !m_routes.contains(routeKey("GET", request.path));
        if (upgrade) {
            m_requests.append(request);
            m_pendingUpgrades.push_back(request);
            socket->disconnect(this);
            m_connections.erase(socket);
            m_webSockets->handleConnection(socket);
            emit requestReceived(int(m_requests.size()) - 1);
            return;
        }
        if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
            // Not needed by any client of ours; say so instead of misreading the body.
            connection->busy = true;
            writeAnswer(connection, ScriptedReply::text(501, "chunked request bodies are not supported"), true);
            return;
        }
        connection->request = std::move(request);
    }

    if (socket->bytesAvailable() < connection->headLength + connection->contentLength)
        return;
    socket->read(connection->headLength);
    RecordedRequest request = std::move(connection->request);
    request.body = socket->read(connection->contentLength);
    connection->headLength = -1;
    connection->contentLength = 0;
    connection->request = {};

    m_requests.append(request);
    const ScriptedReply reply = replyFor(request);
    connection->busy = true;
    emit requestReceived(int(m_requests.size()) - 1);
    answer(connection, request, reply);
}

void TestBackend::answer(Connection* connection, const RecordedRequest& request, const ScriptedReply& reply)
{
    // A refused upgrade ends the connection, as the client expects no more answers on it.
    const bool closeAfter = request.header("Connection").toLower().contains("close")
        || request.header("Upgrade").toLower().contains("websocket");
    QPointer<QTcpSocket> socket = connection->socket;
    const auto run = [this, socket, reply, closeAfter] {
        if (!socket)
            return;
        const auto it = m_connections.find(socket.data());
        if (it == m_connections.end())
            return;
        Connection* c = it->second.get();
        switch (reply.kind) {
        case ScriptedReply::Kind::stall:
            return;
        case ScriptedReply::Kind::held:
            m_held.emplace_back(socket, closeAfter);
            return;
        case ScriptedReply::Kind::drop:
            closeConnection(c, true);
            return;
        case ScriptedReply::Kind::answer:
        case ScriptedReply::Kind::dropMidBody:
            writeAnswer(c, reply, closeAfter);
            return;
        }
    };
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, socket, run);
    else
        run();
}

int TestBackend::heldCount() const
{
    return int(std::count_if(m_held.begin(), m_held.end(),
        [this](const auto& held) { return held.first && m_connections.count(held.first.data()) > 0; }));
}

bool TestBackend::answerHeld(const ScriptedReply& reply)
{
    while (!m_held.empty()) {
        const auto [socket, closeAfter] = m_held.front();
        m_held.pop_front();
        if (!socket)
            continue;
        const auto it = m_connections.find(socket.data());
        if (it == m_connections.end())
            continue;
        switch (reply.kind) {
        case ScriptedReply::Kind::stall:
        case ScriptedReply::Kind::held:
            return true;
        case ScriptedReply::Kind::drop:
            closeConnection(it->second.get(), true);
            return true;
        case ScriptedReply::Kind::answer:
        case ScriptedReply::Kind::dropMidBody:
            writeAnswer(it->second.get(), reply, closeAfter);
            return true;
        }
    }
    return false;
}

void TestBackend::writeAnswer(Connection* connection, const ScriptedReply& reply, bool closeAfter)
{
    QTcpSocket* socket = connection->socket;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers.fields())
        head += name + ": " + value + "\r\n";
    if (!reply.headers.contains("Content-Length"))
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (closeAfter)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);

    if (reply.kind == ScriptedReply::Kind::dropMidBody) {
        socket->write(reply.body.left(reply.body.size() / 2));
        socket->flush();
        closeConnection(connection, false);
        return;
    }
    if (reply.chunks <= 1 || reply.chunkInterval.count() <= 0) {
        socket->write(reply.body);
        finishExchange(connection, closeAfter);
        return;
    }
    // The body in pieces, one per interval; the first goes out with the head. Only the
    // pending timer holds the sender, so nothing outlives the last piece.
    const qsizetype pieceSize = (reply.body.size() + reply.chunks - 1) / reply.chunks;
    auto sendPiece = std::make_shared<std::function<void(qsizetype)>>();
    QPointer<QTcpSocket> guard = socket;
    *sendPiece = [this, guard, reply, pieceSize, closeAfter, weak = std::weak_ptr(sendPiece)](qsizetype offset) {
        if (!guard)
            return;
        const auto it = m_connections.find(guard.data());
        if (it == m_connections.end())
            return;
        guard->write(reply.body.mid(offset, pieceSize));
        const qsizetype next = offset + pieceSize;
        if (next >= reply.body.size()) {
            finishExchange(it->second.get(), closeAfter);
            return;
        }
        QTimer::singleShot(reply.chunkInterval, guard, [self = weak.lock(), next] { (*self)(next); });
    };
    (*sendPiece)(0);
}

void TestBackend::finishExchange(Connection* connection, bool closeAfter)
{
    connection->busy = false;
    if (closeAfter) {
        closeConnection(connection, false);
        return;
    }
    QPointer<QTcpSocket> socket = connection->socket;
    QMetaObject::invokeMethod(
        this,
        [this, socket] {
            if (!socket)
                return;
            const auto it = m_connections.find(socket.data());
            if (it != m_connections.end() && socket->bytesAvailable() > 0)
                process(it->second.get());
        },
        Qt::QueuedConnection);
}

void TestBackend::closeConnection(Connection* connection, bool abort)
{
    QTcpSocket* socket = connection->socket;
    if (!socket)
        return;
    if (abort)
        socket->abort();
    else
        socket->disconnectFromHost();
}

void TestBackend::onNewLiveSocket()
{
    while (QWebSocket* socket = m_webSockets->nextPendingConnection()) {
        socket->setParent(this);
        Live entry;
        if (!m_pendingUpgrades.empty()) {
            entry.upgrade = std::move(m_pendingUpgrades.front());
            m_pendingUpgrades.pop_front();
        }
        entry.socket = socket;
        const int index = int(m_live.size());
        m_live.push_back(std::move(entry));

        const auto received = [this, index](bool binary, const QByteArray& data) {
            Live& live = m_live[size_t(index)];
            const LiveFrame frame { binary, data };
            live.frames.append(frame);
            emit liveFrameReceived(index, int(live.frames.size()) - 1);
            QStringList replies;
            if (m_liveResponder)
                replies += m_liveResponder(frame);
            if (!binary)
                replies += m_liveTypeReplies.value(frame.type());
            for (const QString& text : replies)
                sendLiveText(text, index);
        };
        connect(socket, &QWebSocket::textMessageReceived, this,
            [received](const QString& text) { received(false, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
            [received](const QByteArray& bytes) { received(true, bytes); });
        emit liveConnected(index);
    }
}

void TestBackend::setLiveResponder(LiveResponder responder)
{
    m_liveResponder = std::move(responder);
}

void TestBackend::replyToLiveType(const QString& type, QStringList frames)
{
    m_liveTypeReplies[type] = std::move(frames);
}

TestBackend::Live* TestBackend::live(int connection)
{
    if (m_live.empty())
        return nullptr;
    const size_t index = connection < 0 ? m_live.size() - 1 : size_t(connection);
    return index < m_live.size() ? &m_live[index] : nullptr;
}

const TestBackend::Live* TestBackend::live(int connection) const
{
    return const_cast<TestBackend*>(this)->live(connection);
}

bool TestBackend::isLiveConnected(int connection) const
{
    const Live* entry = live(connection);
    return entry && entry->socket && entry->socket->state() == QAbstractSocket::ConnectedState;
}

RecordedRequest TestBackend::liveUpgradeRequest(int connection) const
{
    const Live* entry = live(connection);
    return entry ? entry->upgrade : RecordedRequest();
}

QList<LiveFrame> TestBackend::liveFrames(int connection) const
{
    const Live* entry = live(connection);
    return entry ? entry->frames : QList<LiveFrame>();
}

bool TestBackend::waitForLiveConnections(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return liveConnectionCount() >= count; }, timeoutMs);
}

bool TestBackend::waitForLiveFrames(int count, int connection, int timeoutMs)
{
    return QTest::qWaitFor([&] { return liveFrames(connection).size() >= count; }, timeoutMs);
}

bool TestBackend::waitForLiveType(const QString& type, int connection, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            const auto frames = liveFrames(connection);
            return std::any_of(frames.begin(), frames.end(), [&](const LiveFrame& f) { return f.type() == type; });
        },
        timeoutMs);
}

void TestBackend::sendLiveText(const QString& text, int connection)
{
    if (Live* entry = live(connection); entry && entry->socket)
        entry->socket->sendTextMessage(text);
}

void TestBackend::sendLiveJson(const QJsonObject& object, int connection)
{
    sendLiveText(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), connection);
}

void TestBackend::sendLiveBinary(const QByteArray& bytes, int connection)
{
    if (Live* entry = live(connection); entry && entry->socket)
        entry->socket->sendBinaryMessage(bytes);
}

void TestBackend::closeLive(QWebSocketProtocol::CloseCode code, const QString& reason, int connection)
{
    if (Live* entry = live(connection); entry && entry->socket)
        entry->socket->close(code, reason);
}

void TestBackend::dropLive(int connection)
{
    if (Live* entry = live(connection); entry && entry->socket)
        entry->socket->abort();
}

} // namespace quorvik::test
