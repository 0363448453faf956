#pragma once

#include <QString>

namespace quorvik {

// One day of the usage breakdown.
struct UsageDay {
    QString date; // "yyyy-MM-dd", as the server writes it
    qint64 transcriptions = 0;
    qint64 words = 0;
    qint64 seconds = 0;

    bool operator==(const UsageDay&) const = default;
};

} // namespace quorvik
