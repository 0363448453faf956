#pragma once

#include <QtGlobal>

namespace quorvik {

// The usage totals over one span.
struct UsagePeriod {
    qint64 transcriptions = 0;
    qint64 words = 0;
    qint64 seconds = 0; // of audio
    double estimatedCostUsd = 0; // the server's estimate

    bool operator==(const UsagePeriod&) const = default;
};

} // namespace quorvik
