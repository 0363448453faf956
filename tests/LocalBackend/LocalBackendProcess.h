#pragma once

// The built quorvik-local-backend run as a process of its own over a data folder of
// the test's, for what only a process shows: its resident memory (/proc), a descriptor
// limit of its own, and SIGKILL. Plain blocking sockets send what Qt would buffer.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <optional>
#include <utility>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvik::test {

class LocalBackendProcess {
public:
    QTemporaryDir data;
    QUrl base;
    std::optional<rlim_t> descriptorLimit; // RLIMIT_NOFILE of the child, set before it runs

    ~LocalBackendProcess() { kill(); }

    // Starts it (again, over the same data folder) and waits for the line that says where it listens.
    bool start()
    {
        m_process.setProgram(QStringLiteral(QUORVIK_LOCAL_BACKEND));
        m_process.setArguments({ QStringLiteral("--data-dir"), data.filePath(QStringLiteral("backend")),
            QStringLiteral("--port"), QStringLiteral("0") });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // What is measured is the backend's memory, not the sanitizer's quarantine of freed blocks.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS"))
                + QStringLiteral(":quarantine_size_mb=1:thread_local_quarantine_size_kb=64"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (const auto limit = descriptorLimit) {
            m_process.setChildProcessModifier([limit] {
                const rlimit value { *limit, *limit };
                ::setrlimit(RLIMIT_NOFILE, &value);
            });
        }
        m_process.start();
        if (!m_process.waitForStarted(30000))
            return false;
        if (!QTest::qWaitFor(
                [this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 60000))
            return false;
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("QUORVIK_BACKEND_URL="))
            return false;
        base = QUrl(QString::fromUtf8(line.mid(int(qstrlen("QUORVIK_BACKEND_URL=")))));
        return base.port() > 0;
    }
    quint16 port() const { return quint16(base.port()); }
    qint64 pid() const { return m_process.processId(); }

    // VmRSS of /proc/<pid>/status, in bytes; -1 when it cannot be read.
    qint64 residentBytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return -1;
    }

    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(pid()), SIGKILL);
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
};

// A loopback TCP connection of plain blocking calls, each bounded in time.
class BlockingConnection {
public:
    BlockingConnection() = default;
    BlockingConnection(const BlockingConnection&) = delete;
    BlockingConnection& operator=(const BlockingConnection&) = delete;
    BlockingConnection(BlockingConnection&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    ~BlockingConnection() { close(); }

    bool connectTo(quint16 port, int timeoutMs = 5000)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        const timeval timeout { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Everything, or false when the peer stopped taking it within the time-out.
    bool send(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    bool send(const QByteArray& bytes) { return send(bytes.constData(), size_t(bytes.size())); }
    // `count` bytes of filler, sent in large pieces.
    bool sendFiller(qint64 count)
    {
        static const QByteArray piece(1 << 20, 'x');
        for (qint64 left = count; left > 0; left -= piece.size()) {
            if (!send(piece.constData(), size_t(std::min<qint64>(left, piece.size()))))
                return false;
        }
        return true;
    }
    // What has arrived within `timeoutMs` (until the peer closes, or `until` is seen).
    QByteArray receive(int timeoutMs, const QByteArray& until = {})
    {
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && (until.isEmpty() || !received.contains(until))) {
            pollfd one { m_fd, POLLIN, 0 };
            if (::poll(&one, 1, int(std::max<qint64>(1, timeoutMs - clock.elapsed()))) <= 0)
                break;
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, qsizetype(n));
        }
        return received;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace quorvik::test
