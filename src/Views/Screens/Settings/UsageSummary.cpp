/*
 * Turns an optional usage report and the backend deployment into the texts of a usage card. The
 * tier and the word limit are read from the report first, with fallbacks when it or its plan block
 * is absent. The title and detail take those values as arguments, while the month's figure and its
 * caption read the report themselves. The functions keep no state between calls.
 */
#include "Views/Screens/Settings/UsageSummary.h"

#include <QLocale>

namespace quorvik::UsageSummary {

Tier currentTier(const std::optional<UsageStats>& stats)
{
    if (!stats || !stats->plan)
        return Tier::free;
    if (stats->plan->tier == u"paid")
        return Tier::paid;
    if (stats->plan->tier == u"admin")
        return Tier::admin;
    return Tier::free;
}

qint64 freeLimit(const std::optional<UsageStats>& stats)
{
    // The test is for a limit being present, not for its value: a reported limit of 0 is returned
    // as 0.
    if (stats && stats->plan && stats->plan->wordLimit)
        return *stats->plan->wordLimit;
    return defaultFreeLimit;
}

QString summaryTitle(Tier tier, BackendDeployment deployment)
{
    if (deployment == BackendDeployment::local)
        return QStringLiteral("Local backend");
    switch (tier) {
    case Tier::paid:
        return QStringLiteral("Pro plan");
    case Tier::admin:
        return QStringLiteral("Admin · Unlimited");
    case Tier::free:
        break;
    }
    return QStringLiteral("Free plan");
}

QString summaryDetail(Tier tier, qint64 limit, BackendDeployment deployment)
{
    if (deployment == BackendDeployment::local)
        return QStringLiteral("PocketSphinx transcribes on this computer: no word limit, and no copy on a server.");
    switch (tier) {
    case Tier::paid:
        return QStringLiteral("Unlimited words.");
    case Tier::admin:
        return QStringLiteral("Admin accounts have no word limit.");
    case Tier::free:
        break;
    }
    return format(limit) + QStringLiteral(" words per month, reset on the 1st (UTC).");
}

QString monthUsage(const std::optional<UsageStats>& stats, bool isLoading)
{
    if (!stats)
        return isLoading ? QStringLiteral("Refreshing…") : QStringLiteral("Usage unavailable");
    // The plan block's count wins whenever there is a plan, so 0 words used there shows "0"
    // whatever month.words holds.
    return format(stats->plan ? stats->plan->wordsUsed : stats->month.words);
}

QString usageCaption(const std::optional<UsageStats>& stats, BackendDeployment deployment)
{
    // currentTier() also answers free without a report, hence the separate test of `stats`: no
    // allowance is named before figures exist.
    if (deployment == BackendDeployment::hosted && stats && currentTier(stats) == Tier::free)
        return QStringLiteral("of ") + format(freeLimit(stats)) + QStringLiteral(" words this month");
    return QStringLiteral("words this month");
}

QString format(qint64 value)
{
    return QLocale().toString(value);
}

} // namespace quorvik::UsageSummary
