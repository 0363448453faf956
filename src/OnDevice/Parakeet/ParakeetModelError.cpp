/*
 * Turns a model failure into two texts: a sentence with the particulars from `detail`, and a short
 * code for logs. Both switch over `kind`, and what `detail` means depends on that kind, so code
 * that creates an error must fill it to match.
 */
#include "OnDevice/Parakeet/ParakeetModelError.h"

namespace quorvik {

QString ParakeetModelError::description() const
{
    // There is no `default` label, so compilers that warn about unhandled enumerators can point
    // out a new kind missing here or in `logCode`.
    switch (kind) {
    case Kind::folderUnavailable:
        // An empty folder name gets its own sentence; the other kinds insert `detail` as it is.
        if (detail.isEmpty())
            return QStringLiteral("The models folder could not be written");
        return QStringLiteral("The models folder %1 could not be written").arg(detail);
    case Kind::diskFull:
        return QStringLiteral("The disk is full: there is no room for the model in %1").arg(detail);
    case Kind::network:
        return QStringLiteral("The network failed during the model download: %1").arg(detail);
    case Kind::httpStatus:
        return QStringLiteral("The model host answered HTTP %1").arg(detail);
    case Kind::incomplete:
        return QStringLiteral("The model download ended before the archive was complete");
    case Kind::checksumMismatch:
        return QStringLiteral("The downloaded model archive does not match its checksum");
    case Kind::badArchive:
        return QStringLiteral("The model archive was refused: %1").arg(detail);
    case Kind::damagedFiles:
        return QStringLiteral("The model files are damaged: %1").arg(detail);
    case Kind::loadFailed:
        return QStringLiteral("The speech library could not load the model: %1").arg(detail);
    case Kind::unavailable:
        return QStringLiteral("The speech library is not available on this computer");
    }
    return {};
}

QString ParakeetModelError::logCode() const
{
    switch (kind) {
    case Kind::folderUnavailable:
        return QStringLiteral("folder");
    case Kind::diskFull:
        return QStringLiteral("disk-full");
    case Kind::network:
        return QStringLiteral("network");
    case Kind::httpStatus:
        // The one code that carries `detail`: a 404 becomes "http-404". Folder paths and library
        // messages stay out of the codes.
        return QStringLiteral("http-") + detail;
    case Kind::incomplete:
        return QStringLiteral("incomplete");
    case Kind::checksumMismatch:
        return QStringLiteral("checksum");
    case Kind::badArchive:
        return QStringLiteral("archive");
    case Kind::damagedFiles:
        return QStringLiteral("damaged");
    case Kind::loadFailed:
        return QStringLiteral("load");
    case Kind::unavailable:
        return QStringLiteral("unavailable");
    }
    // Reached only if `kind` holds a value outside the enumeration.
    return {};
}

} // namespace quorvik
