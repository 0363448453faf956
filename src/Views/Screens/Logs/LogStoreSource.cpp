/*
 * Reads this process's log store and hands its lines on as screen entries, leaving the ids empty
 * for LogEntries::window to make.
 */
#include "Views/Screens/Logs/LogStoreSource.h"

#include "Logging/Logger.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quorvik {

// The store is held by reference and must outlive this object. The file name is taken once, here,
// so the application object must already exist.
LogStoreSource::LogStoreSource(const LogStore& store)
    : m_store(store)
    , m_sender(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
    , m_processID(static_cast<std::int32_t>(QCoreApplication::applicationPid()))
{
}

LogLevel LogStoreSource::level(LogSeverity severity)
{
    switch (severity) {
    case LogSeverity::error:
    case LogSeverity::fault:
        return LogLevel::err;
    case LogSeverity::debug:
    case LogSeverity::info:
    case LogSeverity::notice:
        break;
    }
    return LogLevel::info;
}

// Gives a list, possibly empty, on every path; no error is returned here.
tl::expected<QVector<LogEntry>, QString> LogStoreSource::read(const QDateTime& since)
{
    const QVector<LogRecord> records = m_store.entries();
    QVector<LogEntry> entries;
    entries.reserve(records.size());
    const QString subsystem = QString::fromLatin1(Logger::subsystem);
    for (const LogRecord& record : records) {
        // A line written exactly at the given moment is kept.
        if (record.time < since)
            continue;
        entries.push_back(LogEntry { QString(), record.time, level(record.severity), record.category, record.message,
            subsystem, record.threadID, m_processID, m_sender });
    }
    return entries;
}

} // namespace quorvik
