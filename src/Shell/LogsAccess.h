#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace quorvik::LogsAccess {

// Whether the signed-in address may see the Logs page. The program holds only the
// SHA-256 digests (lowercase hex) of the allowed, normalised addresses; they come
// from the build setting QUORVIK_LOGS_EMAIL_HASHES.
bool isAllowed(const std::optional<QString>& email);
bool isAllowed(const std::optional<QString>& email, const QSet<QString>& allowedHashes);

// The normalised address's digest as 64 lowercase hexadecimal characters.
QString digest(const QString& email);
// Parses the setting: digests separated by ';', ',' or white space; malformed ones are dropped.
QSet<QString> parseHashes(const QString& setting);

} // namespace quorvik::LogsAccess
