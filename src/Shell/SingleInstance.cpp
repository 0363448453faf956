/*
 * Decides which launch runs by an exclusive lock on a file in the data folder; the socket only
 * carries commands between launches. claim() tries the lock first: the winner clears any old
 * socket and listens, the loser goes to handOver(), sends one line and waits for the answer. On
 * the winner's side onNewConnection() checks who connects, and onReadyRead() parses the line,
 * answers and emits the signals.
 */
#include "Shell/SingleInstance.h"

#include "Logging/Logger.h"
#include "Utilities/UserDataPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

// The kernel supplies these credentials, not the peer; a failed query counts as another user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials { };
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString folder, QString dataFolder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_dataFolder(std::move(dataFolder))
{
}

SingleInstance::~SingleInstance()
{
    // The server closes before the lock goes. In the other order a new launch could take the lock
    // and listen on the same path, and this close would then remove its socket file.
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // the lock ends with it
}

QString SingleInstance::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/quorvik");
    return QDir::tempPath() + QStringLiteral("/quorvik-") + QString::number(::getuid());
}

QString SingleInstance::defaultDataFolder()
{
    return UserDataPaths::root();
}

// The first 16 hex digits of the hash keep the name short, since a Unix socket path has a small
// length limit. The folder is made absolute first, so a relative spelling gives the same name.
QString SingleInstance::socketPath() const
{
    // One socket per data folder, so that a launch reaches the process on its own.
    const QByteArray digest
        = QCryptographicHash::hash(QFile::encodeName(QDir(m_dataFolder).absolutePath()), QCryptographicHash::Sha256)
              .toHex()
              .left(16);
    return m_folder + QStringLiteral("/instance-") + QString::fromLatin1(digest);
}

QString SingleInstance::lockPath() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral(".instance.lock"));
}

bool SingleInstance::ensurePrivateFolder() const
{
    // mkdir() may fail because the folder is there already; the check below decides, not its
    // result. Mode 0700 passes; 0750 fails, since 0750 & 077 is 050.
    const QByteArray path = QFile::encodeName(m_folder);
    ::mkdir(path.constData(), 0700);
    struct stat info { };
    // The folder itself, not what a link points to, and nobody else's.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        return false;
    return true;
}

bool SingleInstance::lockDataFolder()
{
    if (m_lockFd >= 0)
        return true;
    UserDataPaths::makePrivateDirectory(m_dataFolder); // a failure shows as the open's
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs started from here,
    // which could otherwise hold it after this process ends. O_NOFOLLOW refuses a link in place of
    // the lock file.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        appLog().error("Can't open the lock of the data folder %1: %2", m_dataFolder,
            QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A lock of the open file itself: it ends with the process however that ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            appLog().error(
                "Can't lock the data folder %1: %2", m_dataFolder, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

// The timeout applies to each of the three waits in turn, so the default of two seconds can add up
// to about six.
SingleInstance::Role SingleInstance::handOver(std::chrono::milliseconds timeout, InstanceCommand command)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(int(timeout.count()))) {
        socket.write(InstanceCommands::requestLine(command));
        socket.waitForBytesWritten(int(timeout.count()));
        const bool answered = socket.waitForReadyRead(int(timeout.count())) && socket.readLine(16) == answer;
        socket.disconnectFromServer();
        if (answered) {
            if (command == InstanceCommand::show)
                appLog().info("Quorvik is already running; asked it to show its window");
            else
                appLog().info("Quorvik is already running; handed it %1", InstanceCommands::option(command));
            return Role::secondary;
        }
    }
    appLog().error("Another Quorvik process uses the data folder %1 and did not answer; this one ends", m_dataFolder);
    return Role::occupied;
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds timeout, InstanceCommand command)
{
    if (!lockDataFolder())
        return handOver(timeout, command);
    if (!ensurePrivateFolder()) {
        appLog().error("The instance folder is not private; later launches can't reach this one");
        return Role::failed;
    }
    // Holding the data folder's lock, nobody else listens for this folder: whatever is
    // left of the socket is from a program that ended.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    // Must be set before listen(), which creates the socket with these permissions.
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
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

// May run several times for one request. A partial line such as "reop" stays in the buffer for the
// next call; 64 bytes with no newline end the connection.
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
    const std::optional<InstanceCommand> command = InstanceCommands::fromRequestLine(line);
    if (!command) {
        appLog().error("Refused a request on the instance socket");
        socket->abort();
        return;
    }
    // The answer goes out before the signals, so the other launch doesn't wait for their handlers.
    socket->write(answer);
    socket->flush();
    socket->disconnectFromServer();
    // A show command raises both signals, reopenRequested and then commandReceived; other commands
    // raise only the second.
    if (*command == InstanceCommand::show) {
        appLog().info("Another launch asked for the window");
        emit reopenRequested();
    } else {
        appLog().info("Another launch asked for %1", InstanceCommands::option(*command));
    }
    emit commandReceived(*command);
}

} // namespace quorvik
