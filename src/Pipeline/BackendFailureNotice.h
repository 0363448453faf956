#pragma once

#include "Backend/BackendFailure.h"
#include "Indicator/IndicatorState.h"

#include <QString>

#include <optional>

namespace quorvik {

// What the indicator shows for a failure any backend client can meet: the sign-in or
// usage-limit prompt for an account's refusal, or the caller's own words for a
// network failure and for an answer that was unexpected or unreadable.
struct BackendFailureNotice {
    // The prompt of a refusal for the account; nothing for any other failure.
    static std::optional<IndicatorState> accountPrompt(const BackendFailure& failure);
    static IndicatorState indicator(const BackendFailure& failure, const QString& network, const QString& server);
    // The same, but an answer in which the backend says why it failed shows its words
    // in place of `server` (the local backend's "has no assistant", say).
    static IndicatorState explained(const BackendFailure& failure, const QString& network, const QString& server);
};

} // namespace quorvik
