#include "Views/Components/LogLevel.h"

namespace quorvik::LogLevels {

QString rawValue(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::ok:
        return QStringLiteral("ok");
    case LogLevel::warn:
        return QStringLiteral("warn");
    case LogLevel::err:
        return QStringLiteral("err");
    }
    return QStringLiteral("info");
}

std::optional<LogLevel> fromRawValue(const QString& raw)
{
    for (const LogLevel level : allCases)
        if (raw == rawValue(level))
            return level;
    return std::nullopt;
}

QString label(LogLevel level)
{
    return rawValue(level);
}

Tokens::Color foreground(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return Tokens::Color::inkMute;
    case LogLevel::ok:
        return Tokens::Color::ok;
    case LogLevel::warn:
        return Tokens::Color::warn;
    case LogLevel::err:
        return Tokens::Color::err;
    }
    return Tokens::Color::inkMute;
}

Tokens::Color background(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return Tokens::Color::paper3;
    case LogLevel::ok:
        return Tokens::Color::okRing;
    case LogLevel::warn:
        return Tokens::Color::warnSoft;
    case LogLevel::err:
        return Tokens::Color::errSoft;
    }
    return Tokens::Color::paper3;
}

} // namespace quorvik::LogLevels
