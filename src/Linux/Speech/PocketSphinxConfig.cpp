/*
 * Checks the model by kind of entry: one directory and two regular files.
 */
#include "Linux/Speech/PocketSphinxConfig.h"

#include <QFileInfo>

namespace quorvik {

bool PocketSphinxConfig::isInstalled() const
{
    return QFileInfo(acousticModel()).isDir() && QFileInfo(languageModel()).isFile()
        && QFileInfo(dictionary()).isFile();
}

} // namespace quorvik
