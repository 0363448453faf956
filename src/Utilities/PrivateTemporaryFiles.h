#pragma once

#include <QString>

#include <tl/expected.hpp>

namespace quorvik {

// Files that hold the user's voice or words for a short while (recordings in progress,
// uploads being prepared) live in a folder only the user can enter, never in the
// shared temporary folder: "quorvik" under the user's runtime folder
// ($XDG_RUNTIME_DIR, memory-backed and cleared at logout), or "quorvik/tmp" under the
// user's cache folder when there is no usable runtime folder. The folder is 0700 and
// every file in it is created new (O_EXCL, never following a link) with mode 0600.
namespace PrivateTemporaryFiles {

// The private folder, created (0700) when missing. Refused, with a short reason,
// when the folder cannot be made or is not a directory owned by the user and closed
// to everyone else.
[[nodiscard]] tl::expected<QString, QString> directory();

// A path for `name` inside the private folder; the file itself is not created.
[[nodiscard]] tl::expected<QString, QString> pathFor(const QString& name);

// Creates a new file at `path` for writing: O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600,
// close-on-exec. Returns the open descriptor (the caller closes it) or the system's
// reason. Fails when anything already exists at `path`. Usable for any private file,
// inside the temporary folder or not.
[[nodiscard]] tl::expected<int, QString> createExclusive(const QString& path);

// Removes the file; a missing file is not an error. Returns false only when a file
// was there and could not be removed.
bool remove(const QString& path);

} // namespace PrivateTemporaryFiles
} // namespace quorvik
