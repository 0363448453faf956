#pragma once

#include <QString>

namespace quorvik {

// The model's own folder inside the Models folder.
namespace ParakeetModelFolder {

// Removes the folder with everything in it, but only when it is what it claims to be:
// its name one plain path component, not a link, and its real path a direct child of
// the real Models folder. False when refused or not fully removed; true when it is gone
// (or was never there).
bool removeSafely(const QString& modelFolder);

} // namespace ParakeetModelFolder
} // namespace quorvik
