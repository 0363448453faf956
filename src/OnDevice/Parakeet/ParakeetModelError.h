#pragma once

#include <QString>

namespace quorvik {

// Why the Parakeet model could not be downloaded or loaded.
struct ParakeetModelError {
    enum class Kind {
        folderUnavailable, // detail: the folder where the model or its download could not be written
        diskFull, // detail: the folder whose disk has no room for the download
        network, // detail: the transport failure
        httpStatus, // detail: the status
        incomplete, // the transfer ended before the archive did
        checksumMismatch, // the archive is not the one this build expects
        badArchive, // detail: why the archive was refused
        damagedFiles, // detail: which file does not match the manifest
        loadFailed, // detail: the speech library's own message
        unavailable, // no usable speech library on this machine
    };

    Kind kind = Kind::loadFailed;
    QString detail;

    bool operator==(const ParakeetModelError&) const = default;

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik
