#pragma once

#include "Services/LogStore.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvik::test {

// The log lines of one category written since the capture was made.
class LogCapture {
public:
    explicit LogCapture(QString category)
        : m_category(std::move(category))
        , m_after(LogStore::shared().lastSequence())
    {
    }

    QStringList lines(std::optional<LogLevel> level = std::nullopt) const
    {
        QStringList out;
        for (const LogEntry& e : LogStore::shared().entries(m_after)) {
            if (e.category == m_category && (!level || e.level == *level))
                out.append(e.message);
        }
        return out;
    }
    QStringList matching(const QString& fragment) const { return lines().filter(fragment); }
    QStringList matching(const QRegularExpression& pattern) const { return lines().filter(pattern); }

private:
    QString m_category;
    std::uint64_t m_after;
};

} // namespace quorvik::test
