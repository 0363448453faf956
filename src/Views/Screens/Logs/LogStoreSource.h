#pragma once

#include "Logging/LogStore.h"
#include "Views/Screens/Logs/LogSource.h"

namespace quorvik {

// The log of this process (LogStore::shared() unless told otherwise): every line is the
// program's own subsystem, this process, the executable as sender. Debug, info and
// notice lines read as info, errors and faults as err.
class LogStoreSource final : public LogSource {
public:
    explicit LogStoreSource(const LogStore& store = LogStore::shared());

    static LogLevel level(LogSeverity severity);

    [[nodiscard]] tl::expected<QVector<LogEntry>, QString> read(const QDateTime& since) override;

private:
    const LogStore& m_store;
    QString m_sender;
    std::int32_t m_processID;
};

} // namespace quorvik
