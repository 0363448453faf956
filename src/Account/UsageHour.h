#pragma once

#include <QtGlobal>

namespace quorvik {

// The usage totals of one hour of the day.
struct UsageHour {
    qint64 hour = 0; // 0 to 23
    qint64 transcriptions = 0;
    qint64 words = 0;
    qint64 seconds = 0;

    bool operator==(const UsageHour&) const = default;
};

} // namespace quorvik
