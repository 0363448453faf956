#pragma once

#include "Account/UsagePeriod.h"

namespace quorvik {

// The totals of the last 7, 30 and 90 days.
struct UsagePeriods {
    UsagePeriod d7;
    UsagePeriod d30;
    UsagePeriod d90;

    bool operator==(const UsagePeriods&) const = default;
};

} // namespace quorvik
