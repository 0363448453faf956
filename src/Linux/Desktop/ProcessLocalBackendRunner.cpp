/*
 * Starts, recognises and stops the local backend process. start() launches the program and waits
 * for its first output line, then keeps the process in m_children under its process id. answers()
 * checks by an HTTP request whether a backend serves a port, whoever started it. stop() handles
 * both cases: an own child goes through QProcess, while any other process is signalled only after
 * isLocalBackend() has confirmed it. These calls block the calling thread while they wait, up to
 * the time limits below.
 */
#include "Linux/Desktop/ProcessLocalBackendRunner.h"

#include "Config/AppConstants.h"
#include "Linux/Desktop/LoopbackPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvik {

namespace {

constexpr int kAnswerWaitMs = 3000;
constexpr int kStopWaitMs = 5000;

LocalBackendError failure(LocalBackendError::Kind kind, quint16 port, QString detail)
{
    return LocalBackendError { kind, port, std::move(detail) };
}

// Waits for a process that is not our child to end, through a descriptor of it (a
// recycled process id is never signalled by mistake); SIGKILL when SIGTERM was not enough.
void endProcess(qint64 pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return; // gone already
    // True when the kernel accepted the signal, so the chain below stops as soon as the process
    // can no longer be signalled.
    const auto signal = [fd](int number) { return ::syscall(SYS_pidfd_send_signal, fd, number, nullptr, 0) == 0; };
    pollfd ended { fd, POLLIN, 0 };
    // A process descriptor becomes readable when the process ends, and poll() returns 0 only on a
    // timeout. So SIGKILL follows just when SIGTERM brought no end within 5 s, and the whole wait
    // is at most about 10 s.
    if (signal(SIGTERM) && ::poll(&ended, 1, kStopWaitMs) == 0 && signal(SIGKILL))
        (void)::poll(&ended, 1, kStopWaitMs);
    ::close(fd);
}

} // namespace

QString ProcessLocalBackendRunner::defaultProgram()
{
    const QString installed = QDir(AppConstants::privateLibraryFolder()).filePath(QLatin1String(programName));
    if (QFileInfo(installed).isExecutable())
        return installed;
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("tools/local-backend/") + QLatin1String(programName));
}

ProcessLocalBackendRunner::ProcessLocalBackendRunner(QString program, std::chrono::milliseconds startTimeout)
    : m_program(std::move(program))
    , m_startTimeout(startTimeout)
{
}

ProcessLocalBackendRunner::~ProcessLocalBackendRunner()
{
    // stop() erases the entry it is given, so the first child is looked up afresh on each turn. On
    // an orderly shutdown no child is left running.
    while (!m_children.empty())
        stop(m_children.begin()->first);
}

bool ProcessLocalBackendRunner::portHeld(quint16 port)
{
    QTcpServer probe;
    // Tries to listen on the port itself. Only "address in use" counts as held; a failure of
    // another kind does not. The probe closes on return, which frees the port for the backend.
    return !probe.listen(QHostAddress::LocalHost, port) && probe.serverError() == QAbstractSocket::AddressInUseError;
}

tl::expected<qint64, LocalBackendError> ProcessLocalBackendRunner::start(quint16 port)
{
    using Kind = LocalBackendError::Kind;
    if (!QFileInfo(m_program).isExecutable())
        return tl::unexpected(failure(Kind::notInstalled, port, m_program));
    if (portHeld(port))
        return tl::unexpected(failure(Kind::portTaken, port, QStringLiteral("127.0.0.1:%1 is in use").arg(port)));

    auto process = std::make_unique<QProcess>();
    process->setProgram(m_program);
    process->setArguments({ QStringLiteral("--port"), QString::number(port) });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(int(m_startTimeout.count())))
        return tl::unexpected(failure(Kind::didNotStart, port, process->errorString()));

    QByteArray out;
    // The limit starts anew here, so launching and waiting for the line may each take up to
    // m_startTimeout.
    const QDeadlineTimer deadline(m_startTimeout);
    while (!out.contains('\n') && process->state() == QProcess::Running && !deadline.hasExpired()) {
        // Output can arrive in parts, so reading goes on until a line break, the end of the
        // process or the deadline. The wait is at least 1 ms, since Qt takes a negative time as no
        // limit.
        process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        out += process->readAllStandardOutput();
    }
    if (!out.contains('\n')) {
        if (process->state() == QProcess::NotRunning) {
            // Taken between the check and the backend's own try.
            if (portHeld(port))
                return tl::unexpected(
                    failure(Kind::portTaken, port, QStringLiteral("127.0.0.1:%1 is in use").arg(port)));
            return tl::unexpected(
                failure(Kind::didNotStart, port, QStringLiteral("it ended with status %1").arg(process->exitCode())));
        }
        // The process still runs but counts as failed; it is ended here so that it does not keep
        // the port, and waited for so that it is gone on return.
        process->kill();
        process->waitForFinished(kStopWaitMs);
        return tl::unexpected(failure(Kind::didNotStart, port, QStringLiteral("it did not say where it listens")));
    }
    const QUrl said(QString::fromUtf8(out.left(out.indexOf('\n'))).section(u'=', 1).trimmed());
    if (said.port() != port) {
        process->kill();
        process->waitForFinished(kStopWaitMs);
        return tl::unexpected(failure(Kind::didNotStart, port, QStringLiteral("it listens on another port")));
    }
    // Nothing more comes on standard output.
    process->closeReadChannel(QProcess::StandardOutput);
    const qint64 pid = process->processId();
    m_children[pid] = std::move(process);
    return pid;
}

bool ProcessLocalBackendRunner::answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kAnswerWaitMs))
        return false;
    // Another user's program on this computer may listen on the port too.
    if (LoopbackPeer::listenerOwner(port) != unsigned(::getuid()))
        return false;
    socket.write(
        "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    // Counted from after the connection, so connecting and reading have 3 s each.
    const QDeadlineTimer deadline(kAnswerWaitMs);
    qsizetype bodyAt = -1;
    while (reply.size() < 65536 && !deadline.hasExpired()) {
        if (bodyAt < 0)
            bodyAt = reply.indexOf("\r\n\r\n");
        // A body that parses as a whole JSON object ends the reading, without waiting for the
        // server to close the connection. The 4 skips the blank line that ends the headers.
        if (bodyAt >= 0 && QJsonDocument::fromJson(reply.mid(bodyAt + 4)).isObject())
            break;
        // Once the peer has closed, data already buffered is still read before giving up.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        reply += socket.readAll();
    }
    if (!reply.startsWith("HTTP/1.1 200") || bodyAt < 0)
        return false;
    const QJsonObject health = QJsonDocument::fromJson(reply.mid(bodyAt + 4)).object();
    return health.value(QStringLiteral("service")).toString() == QLatin1String(programName);
}

bool ProcessLocalBackendRunner::isLocalBackend(qint64 pid)
{
    // Rules out zero and negative values, which do not name a single process, and process 1.
    if (pid <= 1)
        return false;
    const QByteArray folder = "/proc/" + QByteArray::number(pid);
    struct stat info { };
    // Checks the owner of the process's /proc folder; a process that has ended has no folder and
    // fails here.
    if (::stat(folder.constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    // A program replaced by an upgrade while it runs reads "... (deleted)".
    const QString program = QFileInfo(QFile::symLinkTarget(QString::fromLatin1(folder + "/exe"))).fileName();
    // The space matters: "quorvik-local-backend (deleted)" is accepted, but
    // "quorvik-local-backend2" is not.
    return program == QLatin1String(programName) || program.startsWith(QLatin1String(programName) + u' ');
}

void ProcessLocalBackendRunner::stop(qint64 pid)
{
    const auto child = m_children.find(pid);
    if (child == m_children.end()) {
        if (isLocalBackend(pid))
            endProcess(pid);
        return;
    }
    QProcess& process = *child->second;
    process.terminate();
    if (!process.waitForFinished(kStopWaitMs)) {
        process.kill();
        process.waitForFinished(kStopWaitMs);
    }
    // Destroys the QProcess, so the reference above must not be used after this.
    m_children.erase(child);
}

} // namespace quorvik
