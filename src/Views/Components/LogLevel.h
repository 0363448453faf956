#pragma once

#include "Views/Theme/Tokens.h"

#include <QString>

#include <array>
#include <optional>

namespace quorvik {

// The severity scale of the log view, in display order.
enum class LogLevel { info, ok, warn, err };

namespace LogLevels {

inline constexpr std::array<LogLevel, 4> allCases { LogLevel::info, LogLevel::ok, LogLevel::warn, LogLevel::err };

QString rawValue(LogLevel level);
// Only the four lower-case raw values name a level.
std::optional<LogLevel> fromRawValue(const QString& raw);
// The pill's text; shown in capitals by the view, not changed here.
QString label(LogLevel level);
Tokens::Color foreground(LogLevel level);
Tokens::Color background(LogLevel level);

} // namespace LogLevels

} // namespace quorvik
