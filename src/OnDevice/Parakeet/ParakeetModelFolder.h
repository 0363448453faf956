#pragma once

#include <QString>

class QFileDevice;

namespace quorvik {

// The model's own folder inside the Models folder.
namespace ParakeetModelFolder {

// Removes the folder with everything in it, but only when it is what it claims to be:
// its name one plain path component, not a link, and its real path a direct child of
// the real Models folder. False when refused or not fully removed; true when it is gone
// (or was never there).
bool removeSafely(const QString& modelFolder);

// Whether the disk that holds `folder` has `bytes` free; true where that cannot be told.
bool hasRoomFor(const QString& folder, qint64 bytes);

// Whether a failed write of `bytes` to `file` in `folder` failed for want of room: the
// disk said so, or less than that is free (a short write sets no error of its own).
bool failedForRoom(const QFileDevice& file, const QString& folder, qint64 bytes);

} // namespace ParakeetModelFolder
} // namespace quorvik
