/*
 * Turns the account's statistics into the Home card's word count, allowance and texts: the
 * constructor settles the fields once, and headline and caption only format them.
 */
#include "Views/Screens/Home/HomeUsageSummary.h"

#include "Views/Screens/Settings/UsageSummary.h"

namespace quorvik {

HomeUsageSummary::HomeUsageSummary(const std::optional<UsageStats>& stats)
    : suffix(QStringLiteral("words this month"))
{
    if (!stats)
        return;
    // Without a plan block the count is the month's own total, and the allowance stays at its
    // unlimited default.
    if (!stats->plan) {
        used = stats->month.words;
        return;
    }
    used = stats->plan->wordsUsed;
    switch (UsageSummary::currentTier(stats)) {
    case UsageSummary::Tier::admin:
        allowance = Allowance::unlimited(true);
        break;
    case UsageSummary::Tier::paid:
        // Paid sets nothing here, as the defaults already read as unlimited and not admin.
        break;
    case UsageSummary::Tier::free:
        allowance = Allowance::limited(UsageSummary::freeLimit(stats));
        suffix = UsageSummary::usageCaption(stats);
        break;
    }
}

QString HomeUsageSummary::headline() const
{
    return UsageSummary::format(used);
}

QString HomeUsageSummary::caption(const QString& timeSaved) const
{
    QString kind;
    if (allowance.kind == Allowance::Kind::limited)
        kind = UsageSummary::summaryTitle(UsageSummary::Tier::free);
    else
        kind = allowance.isAdmin ? QStringLiteral("Admin · Unlimited") : QStringLiteral("Unlimited");
    return kind + QStringLiteral(" · time saved: ") + timeSaved;
}

} // namespace quorvik
