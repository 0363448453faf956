#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvik {

// Timestamps of the backend's REST tables: the RFC 3339 internet date-time form
// ("2024-05-01T10:20:30Z", "...30.123+02:00"). The offset is required; a text
// without one, or in any other form, gives nothing. Never logs.
namespace PostgrestTimestamp {

std::optional<QDateTime> parse(const std::optional<QString>& text);

} // namespace PostgrestTimestamp
} // namespace quorvik
