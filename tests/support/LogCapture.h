#pragma once

#include "Logging/LogStore.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace quorvik::test {

// The log lines written since the capture was made (or last reset), of one
// category or, when none is given, of every category.
class LogCapture {
public:
    explicit LogCapture(QString category = {})
        : m_category(std::move(category))
        , m_after(LogStore::shared().lastSequence())
    {
    }

    // The messages alone, optionally of one level.
    QStringList lines(std::optional<LogSeverity> level = std::nullopt) const
    {
        QStringList out;
        for (const LogRecord& e : LogStore::shared().entries(m_after))
            if (wanted(e, m_category) && (!level || e.severity == *level))
                out.append(e.message);
        return out;
    }
    QStringList matching(const QString& fragment) const { return lines().filter(fragment); }
    QStringList matching(const QRegularExpression& pattern) const { return lines().filter(pattern); }

    // The lines as "category: message", of one category or of all the capture sees.
    QStringList tagged(const QString& category = {}) const
    {
        QStringList out;
        for (const LogRecord& e : LogStore::shared().entries(m_after))
            if (wanted(e, m_category) && wanted(e, category))
                out << e.category + QStringLiteral(": ") + e.message;
        return out;
    }
    QString joined() const { return tagged().join(QLatin1Char('\n')); }

    void reset() { m_after = LogStore::shared().lastSequence(); }

private:
    static bool wanted(const LogRecord& e, const QString& category)
    {
        return category.isEmpty() || e.category == category;
    }

    QString m_category;
    std::uint64_t m_after;
};

} // namespace quorvik::test
