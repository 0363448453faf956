#include "OnDevice/Parakeet/ParakeetModelFolder.h"

#include "OnDevice/Parakeet/ParakeetModelManifest.h"

#include <QDir>
#include <QFileInfo>

namespace quorvik {

bool ParakeetModelFolder::removeSafely(const QString& modelFolder)
{
    const QFileInfo folder(QDir::cleanPath(modelFolder));
    if (!folder.exists() && !folder.isSymLink())
        return true;
    if (!ParakeetModelManifest::isPlainName(folder.fileName()) || folder.isSymLink() || !folder.isDir())
        return false;
    const QString models = QFileInfo(folder.absolutePath()).canonicalFilePath();
    const QString real = folder.canonicalFilePath();
    if (models.isEmpty() || real.isEmpty() || QFileInfo(real).absolutePath() != models)
        return false;
    return QDir(real).removeRecursively();
}

} // namespace quorvik
