/*
 * Maps an account id to its folder and builds the paths of the stores and folders below it. Paths
 * grow from the root through "users" and the account's folder name. Asking for any account path
 * through its user id also creates that account's folder on disk, while the root and the models
 * path are only computed. The "pending", "recordings" and "Models" folders themselves are not
 * created here.
 */
#include "Utilities/UserDataPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringView>

#include <cerrno>
#include <sys/stat.h>

namespace quorvik::UserDataPaths {

namespace {

// Punctuation, separators and symbols fall to the default, so a kept id holds no "/" and can't
// name another folder level.
bool isKept(char32_t scalar)
{
    if (scalar == U'-' || scalar == U'_')
        return true;
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// File names are limited to 255 bytes; longer kept ids are hashed too.
constexpr qsizetype maxKeptBytes = 200;

// `filePath` returns an absolute `name` unchanged and ignores `folder`, so names passed here must
// be relative.
QString joined(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

} // namespace

QString folderName(const QString& userID)
{
    // The limit counts UTF-8 bytes, not characters: 100 two-byte letters make 200 bytes and may be
    // kept, 101 make 202 and are hashed. An empty id is hashed too, as it would otherwise name the
    // "users" folder itself.
    bool keep = !userID.isEmpty() && userID.toUtf8().size() <= maxKeptBytes;
    if (keep) {
        // A lone surrogate decodes to U+FFFD, a symbol, so an id that is not well-formed is never
        // kept.
        for (char32_t scalar : userID.toUcs4()) {
            if (!isKept(scalar)) {
                keep = false;
                break;
            }
        }
    }
    if (keep)
        return userID;
    // UTF-8 would turn every lone surrogate into the same replacement character: an id
    // that is not well-formed is hashed as its UTF-16 code units, after a byte that no
    // UTF-8 text holds, so it never meets the hash of a well-formed id.
    QByteArray bytes;
    if (QStringView(userID).isValidUtf16()) {
        bytes = userID.toUtf8();
    } else {
        bytes.append(char(0xFF));
        for (const QChar unit : userID) {
            bytes.append(char(unit.unicode() >> 8));
            bytes.append(char(unit.unicode() & 0xFF));
        }
    }
    return QStringLiteral("x.")
        + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool makePrivateDirectory(const QString& path)
{
    // Cleaning drops a trailing slash; with it, the parent taken below would be the folder itself.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    // Parents are made first, by recursion, because `mkdir` creates one level only. The file
    // system root is its own parent, which ends the recursion.
    if (parent != absolute && !QFileInfo(parent).isDir() && !makePrivateDirectory(parent))
        return false;
    if (::mkdir(QFile::encodeName(absolute).constData(), 0700) == 0)
        return true;
    // Another process may create the folder between the check and `mkdir`; that counts as success,
    // but a plain file of that name does not.
    return errno == EEXIST && QFileInfo(absolute).isDir();
}

QString root()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return joined(base, QStringLiteral("quorvik"));
}

QString userDirectory(const QString& userID)
{
    const QString dir = joined(joined(root(), QStringLiteral("users")), folderName(userID));
    // A failure surfaces when the store opens its own file there.
    makePrivateDirectory(dir);
    return dir;
}

QString clipboardStoreURL(const QString& userID)
{
    return joined(userDirectory(userID), QStringLiteral("clipboard.sqlite"));
}

QString askHistoryStoreURL(const QString& userID)
{
    return joined(userDirectory(userID), QStringLiteral("ask_history.sqlite"));
}

QString pendingDirectory(const QString& userID)
{
    return joined(userDirectory(userID), QStringLiteral("pending"));
}

QString recordingsDirectory(const QString& userID)
{
    // Derived from the store's path, so this folder and the one found from a store file are the
    // same.
    return recordingsDirectoryBesideStore(clipboardStoreURL(userID));
}

QString recordingsDirectoryBesideStore(const QString& storeFilePath)
{
    return joined(QFileInfo(storeFilePath).path(), QStringLiteral("recordings"));
}

QString modelsDirectory()
{
    return joined(root(), QStringLiteral("Models"));
}

} // namespace quorvik::UserDataPaths
