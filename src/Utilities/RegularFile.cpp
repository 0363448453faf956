/*
 * Classifies what stands at a path and reads whole plain files. kindOf() asks about the path,
 * whereas read() opens first and then examines the descriptor, so the object checked is the one
 * whose bytes are read.
 */
#include "Utilities/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvik::RegularFile {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

Kind kindOf(const QString& path)
{
    if (path.isEmpty())
        return Kind::missing;
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::missing : Kind::other;
    return S_ISREG(info.st_mode) ? Kind::regular : Kind::other;
}

Read read(const QString& path)
{
    Read result;
    if (path.isEmpty()) {
        result.missing = true;
        result.reason = QStringLiteral("no path");
        return result;
    }
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the type check
    // could turn it away.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        result.missing = error == ENOENT;
        result.reason = error == ELOOP ? QStringLiteral("a link, not a file") : errnoText(error);
        return result;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.reason = QStringLiteral("not a plain file");
        ::close(fd);
        return result;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.bytes.append(buffer, n);
            continue;
        }
        // A signal interrupted the read before any bytes came, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.reason = errnoText(errno);
            // A failed read hands back no partial content.
            result.bytes.clear();
            ::close(fd);
            return result;
        }
        break;
    }
    ::close(fd);
    result.ok = true;
    return result;
}

} // namespace quorvik::RegularFile
