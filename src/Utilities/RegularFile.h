#pragma once

#include <QByteArray>
#include <QString>

namespace quorvik {

// Files the program wrote itself are plain files. Whatever else stands under such a
// name (a folder, a link, a FIFO, a device) is not one of them: reading a FIFO blocks
// until someone writes to it, and a link may point anywhere.
namespace RegularFile {

enum class Kind { regular, missing, other };

// What stands at the path itself (a link is not followed).
Kind kindOf(const QString& path);

struct Read {
    QByteArray bytes;
    bool ok = false;
    bool missing = false; // nothing at all stands at the path
    QString reason; // why not, when not ok
};

// The whole file, opened without following a link and without blocking; only a plain
// file is read.
Read read(const QString& path);

} // namespace RegularFile
} // namespace quorvik
