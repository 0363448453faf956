#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvik {

// The user's plan as the usage function reports it; display data only.
struct UsagePlan {
    QString tier;
    std::optional<qint64> wordLimit; // absent for a plan without an allowance
    qint64 wordsUsed = 0;
    std::optional<QString> resetsAt; // ISO-8601

    bool operator==(const UsagePlan&) const = default;

    // "resets_at" read as an internet date-time, with or without a fraction of a
    // second; a time-zone designator is required. Nothing when absent or unreadable.
    std::optional<QDateTime> resetDate() const;
};

} // namespace quorvik
