#pragma once

#include "Views/Screens/Logs/LogEntry.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <tl/expected.hpp>

namespace quorvik {

// Where the Logs screen reads the program's log: the lines written since a moment, in
// the order they were written, ids not yet made; or why they could not be read. Called
// off the main thread, one read at a time.
class LogSource {
public:
    virtual ~LogSource() = default;
    [[nodiscard]] virtual tl::expected<QVector<LogEntry>, QString> read(const QDateTime& since) = 0;
};

} // namespace quorvik
