#pragma once

#include "Services/LogStore.h"

#include <QStringList>

namespace quorvik::test {

// The log lines written since it was made, as "category: message".
class LogCapture {
public:
    LogCapture() : m_start(LogStore::shared().lastSequence()) {}

    QStringList lines(const QString& category = {}) const
    {
        QStringList out;
        for (const LogEntry& e : LogStore::shared().entries(m_start)) {
            if (category.isEmpty() || e.category == category)
                out << e.category + QStringLiteral(": ") + e.message;
        }
        return out;
    }
    QString joined() const { return lines().join(QLatin1Char('\n')); }
    void reset() { m_start = LogStore::shared().lastSequence(); }

private:
    std::uint64_t m_start;
};

} // namespace quorvik::test
