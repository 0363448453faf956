#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

namespace quorvik::test {

// A client that speaks HTTP by hand: writes exactly the bytes the test gives and keeps
// every byte the server sends until it closes, for byte-exact checks of a server.
class RawHttpClient {
public:
    RawHttpClient()
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                m_failed = true;
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                m_closed = true;
        });
    }

    bool connectTo(quint16 port, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost))
    {
        m_socket.connectToHost(host, port);
        return m_socket.waitForConnected(10000);
    }
    void send(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // Stops sending but keeps reading (a half-close): the server sees the end of the
    // request stream and may still answer.
    void finishSending()
    {
        m_socket.flush();
        ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
    }

    // Waits (running the event loop) until the server has closed the connection.
    bool waitForClose(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this] { return m_closed; }, timeoutMs);
    }
    // Sends a whole request and waits for the whole answer.
    QByteArray exchange(const QByteArray& request)
    {
        send(request);
        waitForClose();
        return m_received;
    }

    const QByteArray& received() const { return m_received; }
    bool isClosed() const { return m_closed; }
    bool failed() const { return m_failed; }
    QTcpSocket& socket() { return m_socket; }

    // "HTTP/1.1 200 OK" and the like: the first line of the answer.
    QByteArray statusLine() const { return m_received.left(m_received.indexOf("\r\n")); }
    QByteArray body() const { return m_received.mid(m_received.indexOf("\r\n\r\n") + 4); }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
    bool m_failed = false;
};

} // namespace quorvik::test
