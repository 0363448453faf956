#include "Shell/SingleInstance.h"

#include "Logging/Logger.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvik {

namespace {

const Logger& appLog()
{
    static const Logger logger(LogCategory::app);
    return logger;
}

constexpr qint64 maxRequestBytes = 64;
constexpr int requestTimeoutMs = 2000;

bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials { };
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/quorvik");
    return QDir::tempPath() + QStringLiteral("/quorvik-") + QString::number(::getuid());
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/instance");
}

bool SingleInstance::ensurePrivateFolder() const
{
    const QByteArray path = QFile::encodeName(m_folder);
    ::mkdir(path.constData(), 0700);
    struct stat info { };
    // The folder itself, not what a link points to, and nobody else's.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        return false;
    return true;
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds timeout)
{
    if (!ensurePrivateFolder()) {
        appLog().error("The instance folder is not private; running without the single-instance check");
        return Role::failed;
    }
    // Two launches at once must not both decide they are the first.
    QLockFile lock(m_folder + QStringLiteral("/instance.lock"));
    if (!lock.tryLock(int(timeout.count())))
        return Role::failed;

    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(int(timeout.count()))) {
        socket.write(request);
        socket.waitForBytesWritten(int(timeout.count()));
        const bool answered = socket.waitForReadyRead(int(timeout.count())) && socket.readLine(16) == answer;
        socket.disconnectFromServer();
        if (answered) {
            appLog().info("Quorvik is already running; asked it to show its window");
            return Role::secondary;
        }
        appLog().error("The running instance did not answer");
        return Role::failed;
    }

    // Nobody listens: whatever is left is from a program that ended.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        appLog().error("Could not listen for other launches");
        m_server.reset();
        return Role::failed;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return Role::primary;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            appLog().error("Refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that says nothing is dropped after a while.
        QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= maxRequestBytes) {
            appLog().error("Refused a request on the instance socket");
            socket->abort();
        }
        return;
    }
    const QByteArray line = socket->readLine(maxRequestBytes);
    if (line != request) {
        appLog().error("Refused a request on the instance socket");
        socket->abort();
        return;
    }
    socket->write(answer);
    socket->flush();
    socket->disconnectFromServer();
    appLog().info("Another launch asked for the window");
    emit reopenRequested();
}

} // namespace quorvik
