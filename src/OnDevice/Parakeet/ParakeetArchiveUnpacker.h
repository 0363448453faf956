#pragma once

#include "OnDevice/Parakeet/ParakeetCancelFlag.h"
#include "OnDevice/Parakeet/ParakeetModelError.h"
#include "OnDevice/Parakeet/ParakeetModelManifest.h"

#include <QString>

#include <tl/expected.hpp>

namespace quorvik {

// Unpacks the downloaded model archive (any format libarchive reads) into the model's
// folder and records what it wrote in the folder's manifest. The archive is outside
// input: it must hold one top folder, named like the model's folder, and the model's
// files as regular files directly in it. A link, a special file, an absolute name, a
// ".." or a second top folder refuses the whole archive; deeper entries (the export's
// sample recordings) are skipped. The files are written into a staging folder beside
// the model's folder, which replaces it only once everything is written. A refusal is
// `badArchive` with its reason; a disk without room for the files is `diskFull`, naming
// the folder. Either way nothing of it is left. Blocks; never on the main thread.
namespace ParakeetArchiveUnpacker {

[[nodiscard]] tl::expected<ParakeetModelManifest, ParakeetModelError> unpack(
    const QString& archivePath, const QString& modelFolder, const ParakeetCancelFlag& cancel = {});

} // namespace ParakeetArchiveUnpacker
} // namespace quorvik
