#pragma once

#include "Account/UsageStats.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvik {

// What the screens need of the usage service: fetch anew, and the last answer.
class UsageFetching {
public:
    virtual ~UsageFetching() = default;

    virtual QCoro::Task<> refresh() = 0;
    virtual const std::optional<UsageStats>& stats() const = 0;
};

} // namespace quorvik
