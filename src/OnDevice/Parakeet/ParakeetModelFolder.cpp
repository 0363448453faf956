/*
 * Deletes a model folder under strict conditions and judges whether a disk has space for a write;
 * nothing is remembered between calls.
 */
#include "OnDevice/Parakeet/ParakeetModelFolder.h"

#include "OnDevice/Parakeet/ParakeetModelManifest.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

namespace quorvik {

bool ParakeetModelFolder::removeSafely(const QString& modelFolder)
{
    const QFileInfo folder(QDir::cleanPath(modelFolder));
    // exists() follows links, so a dangling link would look absent; the second test keeps it from
    // being reported as gone.
    if (!folder.exists() && !folder.isSymLink())
        return true;
    if (!ParakeetModelManifest::isPlainName(folder.fileName()) || folder.isSymLink() || !folder.isDir())
        return false;
    // Both paths are resolved before comparing, so a Models folder reached through a link still
    // matches.
    const QString models = QFileInfo(folder.absolutePath()).canonicalFilePath();
    const QString real = folder.canonicalFilePath();
    if (models.isEmpty() || real.isEmpty() || QFileInfo(real).absolutePath() != models)
        return false;
    return QDir(real).removeRecursively();
}

bool ParakeetModelFolder::hasRoomFor(const QString& folder, qint64 bytes)
{
    if (bytes < 0)
        return true;
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    // A negative figure means the volume could not be read, which is no proof of a full disk.
    return available < 0 || available >= bytes;
}

bool ParakeetModelFolder::failedForRoom(const QFileDevice& file, const QString& folder, qint64 bytes)
{
    return file.error() == QFileDevice::ResourceError || !hasRoomFor(folder, bytes);
}

} // namespace quorvik
