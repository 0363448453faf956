#pragma once

#include "Account/UsageApp.h"
#include "Account/UsageDay.h"
#include "Account/UsageHour.h"
#include "Account/UsagePeriod.h"
#include "Account/UsagePeriods.h"
#include "Account/UsagePlan.h"
#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QList>

#include <tl/expected.hpp>

#include <optional>

namespace quorvik {

// The usage function's answer for the signed-in user. Decoded strictly: a required
// key that is missing, null or of another type fails the whole answer; an optional
// one that is missing or null is absent (an empty array stays an empty array).
struct UsageStats {
    UsagePeriod month;
    UsagePeriod allTime;
    std::optional<UsagePeriods> periods;
    std::optional<QList<UsageDay>> daily;
    std::optional<QList<UsageHour>> hourly;
    std::optional<QList<UsageApp>> byApp;
    std::optional<qint64> days; // the breakdown window as the server reports it
    std::optional<UsagePlan> plan;

    bool operator==(const UsageStats&) const = default;

    [[nodiscard]] static tl::expected<UsageStats, DecodingError> decode(const QByteArray& json);
};

} // namespace quorvik
