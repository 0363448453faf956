/*
 * Maps the model's fixed file names to paths in a folder, without checking that they exist.
 */
#include "OnDevice/Parakeet/ParakeetModelFiles.h"

#include <QDir>

namespace quorvik {

QStringList ParakeetModelFiles::names()
{
    return { QStringLiteral("encoder.int8.onnx"), QStringLiteral("decoder.int8.onnx"),
        QStringLiteral("joiner.int8.onnx"), QStringLiteral("tokens.txt") };
}

ParakeetModelFiles ParakeetModelFiles::in(const QString& folder)
{
    const QDir dir(folder);
    // Matched by position: reordering `names` would hand the library the wrong files.
    const QStringList n = names();
    return { dir.filePath(n[0]), dir.filePath(n[1]), dir.filePath(n[2]), dir.filePath(n[3]) };
}

} // namespace quorvik
