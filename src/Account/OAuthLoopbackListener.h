#pragma once

#include "Account/OAuthLoopbackCallback.h"
#include "Account/OAuthLoopbackError.h"
#include "Utilities/ContinuousTimer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;

namespace quorvik {

// The one-shot HTTP/1.1 server on 127.0.0.1 that receives the browser's redirect at
// the end of a sign-in. Each connection carries one request and gets one of three small
// pages. Only a GET of "/oauth/callback" whose "state" is the one this attempt sent
// ends the wait: anything else (another page, a forged or stale redirect, a request
// that cannot be read) is answered and the listener keeps listening, so no other
// program or web page can end the sign-in with one request. Exactly one result comes
// out: the redirect, the time-out, a cancellation or a failure of the listener.
// Lives on the main thread; must outlive a running `waitForCallback`.
class OAuthLoopbackListener final : public QObject {
    Q_OBJECT
public:
    using TimerFactory = std::function<std::unique_ptr<ContinuousTimer>()>;
    using Result = tl::expected<OAuthLoopbackCallback, OAuthLoopbackError>;

    // Reads come in pieces of at most `readPiece` bytes; a request whose head goes past
    // `requestCap` bytes, or that is not complete `readDeadline` after the connection
    // opened, is refused.
    static constexpr qsizetype readPiece = 4096;
    static constexpr qsizetype requestCap = 16384;
    static constexpr std::chrono::seconds readDeadline { 10 };

    // The pages, exactly as the browser gets them.
    static const QByteArray& successPage();
    static const QByteArray& stoppedPage();
    static const QByteArray& notFoundPage();

    // Binds nothing yet. `makeTimer` makes the wait's time-out and each connection's
    // read deadline (timers on the continuous clock unless given).
    OAuthLoopbackListener(quint16 port, QString expectedState, TimerFactory makeTimer = {}, QObject* parent = nullptr);
    ~OAuthLoopbackListener() override;

    // Listens on 127.0.0.1 only. A second call returns at once; a listener that has
    // finished is not started again.
    [[nodiscard]] tl::expected<void, OAuthLoopbackError> start();
    // The redirect, or what ended the listener; a result that came before the call is
    // returned at once. Starts (or restarts) the time-out.
    [[nodiscard]] QCoro::Task<Result> waitForCallback(std::chrono::milliseconds timeout);
    // Ends the listener with `cancelled` (nothing when it has already finished). The
    // port is free when this returns.
    void cancel();

    bool isListening() const { return m_server.isListening(); }
    QHostAddress address() const { return m_server.serverAddress(); }
    quint16 port() const { return m_server.serverPort(); }
    bool hasFinished() const { return m_result.has_value(); }
    // Connections still open (reading, or sending their answer).
    int openConnections() const { return int(m_connections.size()); }

signals:
    // The result is in (queued, so whoever ended the listener has returned first).
    void finished();

private:
    struct Connection;

    void accept();
    void readFrom(QTcpSocket* socket);
    void peerStopped(QTcpSocket* socket);
    void handleRequest(Connection& connection);
    void respond(Connection& connection, const QByteArray& status, const QByteArray& page);
    void drop(QTcpSocket* socket);
    void finish(Result result);
    Connection* connection(QTcpSocket* socket);

    quint16 m_requestedPort;
    QString m_expectedState;
    TimerFactory m_makeTimer;
    QTcpServer m_server;
    bool m_started = false;
    std::optional<Result> m_result;
    std::unique_ptr<ContinuousTimer> m_waitTimer;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
};

} // namespace quorvik
