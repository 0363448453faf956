#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <cstdint>
#include <deque>
#include <mutex>

namespace quorvik {

enum class LogSeverity { debug, info, notice, error, fault };

QString logSeverityName(LogSeverity level);

struct LogRecord {
    std::uint64_t sequence = 0; // increases by one per entry, never reused
    QDateTime time; // UTC
    LogSeverity severity = LogSeverity::info;
    QString category;
    QString message;
    std::uint64_t threadID = 0; // the kernel's id of the writing thread
};

// The program's own log of this process, bounded, newest last. Every logger writes
// here; the Logs screen reads it. Safe to use from any thread.
class LogStore {
public:
    static constexpr std::size_t defaultCapacity = 5000;

    explicit LogStore(std::size_t capacity = defaultCapacity);

    // The store every Logger writes to.
    static LogStore& shared();

    void append(LogSeverity level, const QString& category, const QString& message);

    // Entries whose sequence is greater than `after`, oldest first.
    QVector<LogRecord> entries(std::uint64_t after = 0) const;
    std::uint64_t lastSequence() const;
    std::size_t capacity() const { return m_capacity; }
    void clear();

private:
    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<LogRecord> m_entries;
    std::uint64_t m_nextSequence = 1;
};

} // namespace quorvik
