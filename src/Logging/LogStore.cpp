/*
 * Keeps the latest log records of the process in a queue behind one mutex. Appending numbers a
 * record and drops the oldest ones over the capacity; reading copies out what follows a given
 * sequence, so a reader that passes the last number it saw gets only newer records. Clearing
 * leaves the numbering running, so such a reader's position stays valid.
 */
#include "Logging/LogStore.h"

#include <unistd.h>

namespace quorvik {

QString logSeverityName(LogSeverity level)
{
    switch (level) {
    case LogSeverity::debug:
        return QStringLiteral("debug");
    case LogSeverity::info:
        return QStringLiteral("info");
    case LogSeverity::notice:
        return QStringLiteral("notice");
    case LogSeverity::error:
        return QStringLiteral("error");
    case LogSeverity::fault:
        return QStringLiteral("fault");
    }
    return QStringLiteral("info");
}

LogStore::LogStore(std::size_t capacity)
    : m_capacity(capacity == 0 ? 1 : capacity)
{
}

LogStore& LogStore::shared()
{
    static LogStore store;
    return store;
}

void LogStore::append(LogSeverity level, const QString& category, const QString& message)
{
    LogRecord entry { 0, QDateTime::currentDateTimeUtc(), level, category, message,
        static_cast<std::uint64_t>(::gettid()) };
    std::lock_guard lock(m_mutex);
    // Numbering and pushing under one lock keeps the queue in sequence order without gaps, which
    // the offset in entries() relies on.
    entry.sequence = m_nextSequence++;
    m_entries.push_back(std::move(entry));
    while (m_entries.size() > m_capacity)
        m_entries.pop_front();
}

QVector<LogRecord> LogStore::entries(std::uint64_t after) const
{
    std::lock_guard lock(m_mutex);
    QVector<LogRecord> result;
    // Sequences are contiguous, so the first wanted entry can be found by offset.
    auto it = m_entries.begin();
    // With 11 to 15 held and after = 13, 13 - 11 + 1 = 3 records are skipped and copying starts at
    // 14; the cap makes an `after` past the newest return nothing.
    if (!m_entries.empty() && after >= m_entries.front().sequence)
        it += static_cast<std::ptrdiff_t>(
            std::min<std::uint64_t>(after - m_entries.front().sequence + 1, m_entries.size()));
    result.reserve(static_cast<qsizetype>(m_entries.end() - it));
    for (; it != m_entries.end(); ++it)
        result.push_back(*it);
    return result;
}

std::uint64_t LogStore::lastSequence() const
{
    std::lock_guard lock(m_mutex);
    return m_nextSequence - 1;
}

void LogStore::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace quorvik
