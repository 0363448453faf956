#pragma once

#include "OnDevice/Parakeet/ParakeetCancelFlag.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

namespace quorvik {

// The program's own record of the unpacked model: each file's name, size and SHA-256,
// written into the model's folder once the archive is unpacked. Loading checks every
// file against it first, so a damaged or swapped file never reaches the speech library.
struct ParakeetModelManifest {
    static constexpr char fileName[] = "quorvik-model-manifest.json";

    struct Entry {
        QString name; // one path component inside the model's folder
        qint64 size = 0;
        QByteArray sha256; // lower-case hex
        bool operator==(const Entry&) const = default;
    };
    QList<Entry> entries;

    bool operator==(const ParakeetModelManifest&) const = default;

    // The manifest of a folder, when it is there and well formed; every name must be a
    // single plain path component.
    static std::optional<ParakeetModelManifest> read(const QString& folder);
    [[nodiscard]] bool write(const QString& folder) const;

    // Every file listed is there, a regular file of its size, and the model's four
    // files are listed. Cheap: nothing is read.
    static bool presentWithSizes(const QString& folder);
    // Also hashes every file. Blocks (about 2 s for 600 MB); never on the main thread.
    // An error says which file did not match.
    [[nodiscard]] static tl::expected<void, QString> verify(
        const QString& folder, const ParakeetCancelFlag& cancel = {});

    // Lower-case hex SHA-256 of a file; empty when it cannot be read or when cancelled.
    static QByteArray sha256OfFile(const QString& path, const ParakeetCancelFlag& cancel = {});
    static bool isPlainName(const QString& name);
};

} // namespace quorvik
