#pragma once

#include "Views/Screens/Logs/LogEntry.h"

namespace quorvik::test {

// A moment of the tests' log windows, and a line written `msAfter` it.
inline const QDateTime logT0 = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);

inline LogEntry logLine(
    qint64 msAfter, const QString& category, const QString& message, LogLevel level = LogLevel::info)
{
    LogEntry e;
    e.date = logT0.addMSecs(msAfter);
    e.level = level;
    e.category = category;
    e.message = message;
    e.subsystem = QStringLiteral("com.quorvik.mac");
    e.threadID = 4242;
    e.processID = 77;
    e.sender = QStringLiteral("quorvik");
    return e;
}

} // namespace quorvik::test
