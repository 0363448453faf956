/*
 * Picks a folder closed to other users and creates, names and removes files in it. directory()
 * chooses the base, has the folder made and then checks what really stands there; pathFor()
 * repeats that work on each call before joining the name. createExclusive() and remove() take a
 * full path and do not check its folder.
 */
#include "Utilities/PrivateTemporaryFiles.h"

#include "Utilities/UserDataPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvik::PrivateTemporaryFiles {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder the user owns and nobody else may enter. `tighten`: our own folder found
// with a looser mode (an older build, a careless copy) is closed instead of refused.
bool isPrivateDirectory(const QString& path, bool tighten, QString* reason)
{
    struct stat st { };
    // lstat looks at the path itself, so a link to a directory is refused as not a directory.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *reason = QStringLiteral("not a directory");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *reason = QStringLiteral("owned by another user");
        return false;
    }
    // 077 covers the group and other bits: 0700 & 077 is 0, while 0750 & 077 is 050 and counts as
    // open.
    if ((st.st_mode & 077) != 0) {
        if (!tighten) {
            *reason = QStringLiteral("open to other users");
            return false;
        }
        if (::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
            *reason = systemReason(errno);
            return false;
        }
    }
    return true;
}

QString runtimeBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    QString ignored;
    // The runtime folder is not ours to change, so a loose mode rules it out and the cache folder
    // is used instead.
    return isPrivateDirectory(runtime, false, &ignored) ? runtime : QString();
}

} // namespace

tl::expected<QString, QString> directory()
{
    QString folder;
    const QString runtime = runtimeBase();
    if (!runtime.isEmpty()) {
        folder = QDir(runtime).filePath(QStringLiteral("quorvik"));
    } else {
        QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty())
            cache = QDir::homePath() + QStringLiteral("/.cache");
        folder = QDir(cache).filePath(QStringLiteral("quorvik/tmp"));
    }
    if (!UserDataPaths::makePrivateDirectory(folder))
        return tl::unexpected(QStringLiteral("cannot create the private temporary folder"));
    QString reason;
    // Checked even after a successful creation, since the folder may have existed before. A
    // failure is returned as it is; there is no second try in the cache folder.
    if (!isPrivateDirectory(folder, true, &reason))
        return tl::unexpected(QStringLiteral("private temporary folder unusable: ") + reason);
    return folder;
}

tl::expected<QString, QString> pathFor(const QString& name)
{
    // A slash or a dot name could lead out of the private folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QStringLiteral(".")
        || name == QStringLiteral(".."))
        return tl::unexpected(QStringLiteral("not a plain file name"));
    auto folder = directory();
    if (!folder)
        return tl::unexpected(folder.error());
    return QDir(*folder).filePath(name);
}

tl::expected<int, QString> createExclusive(const QString& path)
{
    // O_CREAT with O_EXCL makes the existence check and the creation one step, so an existing file
    // is never opened or truncated.
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return tl::unexpected(systemReason(errno));
    // The umask may only take bits away; make sure the mode is exactly owner read-write.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    return fd;
}

bool remove(const QString& path)
{
    if (path.isEmpty())
        return true;
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    // errno still belongs to the unlink above; no other call may come between them.
    return errno == ENOENT;
}

} // namespace quorvik::PrivateTemporaryFiles
