#pragma once

#include "Account/UsageStats.h"

#include "Config/BackendDeployment.h"

#include <QString>

#include <optional>

namespace quorvik::UsageSummary {

// The account's tier as the usage report's plan block names it.
enum class Tier { free, paid, admin };

// The free tier's monthly allowance when the report gives none; the signed-out page
// shows the same figure.
inline constexpr qint64 defaultFreeLimit = 2000;

// No figures, no plan block, or any tier but exactly "paid" or "admin": free.
Tier currentTier(const std::optional<UsageStats>& stats);
qint64 freeLimit(const std::optional<UsageStats>& stats);

// The plan's name and allowance; against the local backend, what it does instead.
QString summaryTitle(Tier tier, BackendDeployment deployment = BackendDeployment::hosted);
QString summaryDetail(Tier tier, qint64 freeLimit, BackendDeployment deployment = BackendDeployment::hosted);
// The big figure: this month's words, "Refreshing…" while the first report is on its
// way, "Usage unavailable" when there is none. A refresh never hides shown figures.
QString monthUsage(const std::optional<UsageStats>& stats, bool isLoading);
QString usageCaption(const std::optional<UsageStats>& stats, BackendDeployment deployment = BackendDeployment::hosted);

// An integer with the current locale's digit grouping ("2,000"; "2.000" in German).
QString format(qint64 value);

} // namespace quorvik::UsageSummary
