#pragma once

#include "Logging/LogCategories.h"
#include "Logging/LogStore.h"

#include <QString>
#include <QStringList>

#include <concepts>
#include <utility>

namespace quorvik {

// A value shown in the log as it is: counts, ids, log codes.
template <typename T> struct Public {
    T value;
    explicit Public(T v)
        : value(std::move(v))
    {
    }
};
template <typename T> Public(T) -> Public<T>;

// A value that never reaches the log: it is written as "<private>".
template <typename T> struct Private {
    T value;
    explicit Private(T v)
        : value(std::move(v))
    {
    }
};
template <typename T> Private(T) -> Private<T>;

namespace detail {
inline QString logArgument(const QString& s)
{
    return s;
}
inline QString logArgument(const char* s)
{
    return QString::fromUtf8(s);
}
inline QString logArgument(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
template <typename T>
requires std::integral<T> || std::floating_point<T> QString logArgument(T v)
{
    return QString::number(v);
}
template <typename T> QString logArgument(const Public<T>& p)
{
    return logArgument(p.value);
}
template <typename T> QString logArgument(const Private<T>&)
{
    return QStringLiteral("<private>");
}
// Anything else must be wrapped in Public or Private to say how it is shown.
} // namespace detail

// A logger of one category under the subsystem "com.quorvik.mac". Lines go to the
// process's LogStore and to standard error. Arguments fill %1, %2, ... in order;
// plain strings and numbers are public, Private values are shown as "<private>".
class Logger {
public:
    static constexpr const char subsystem[] = "com.quorvik.mac";

    explicit Logger(QString category)
        : m_category(std::move(category))
    {
    }

    const QString& category() const { return m_category; }

    template <typename... A> void debug(const QString& format, const A&... args) const
    {
        write(LogSeverity::debug, format, args...);
    }
    template <typename... A> void info(const QString& format, const A&... args) const
    {
        write(LogSeverity::info, format, args...);
    }
    template <typename... A> void notice(const QString& format, const A&... args) const
    {
        write(LogSeverity::notice, format, args...);
    }
    template <typename... A> void error(const QString& format, const A&... args) const
    {
        write(LogSeverity::error, format, args...);
    }
    template <typename... A> void fault(const QString& format, const A&... args) const
    {
        write(LogSeverity::fault, format, args...);
    }

    template <typename... A> void write(LogSeverity level, const QString& format, const A&... args) const
    {
        send(level, fill(format, QStringList { detail::logArgument(args)... }));
    }

    // Replaces %1..%99 in one pass, so a value containing "%2" is never expanded again.
    static QString fill(const QString& format, const QStringList& args);

    // Routes Qt's own messages (qWarning and the like) into the log as category "qt".
    static void installQtMessageHandler();
    static void setStderrEnabled(bool enabled);
    // Whether debug lines of `category` go to standard error under a QUORVIK_LOG_DEBUG
    // of `setting`: "1" or "all" for every category, else a comma-separated list of
    // categories ("auth,http"); unset or empty for none. The log store keeps them all.
    static bool debugSelected(const QString& setting, const QString& category);

private:
    void send(LogSeverity level, const QString& message) const;

    QString m_category;
};

} // namespace quorvik
