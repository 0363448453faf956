/*
 * Supplies the usage card's texts to QML from the usage service. Each getter reads the service's
 * current report when called and passes it to the UsageSummary functions. No text is cached, so
 * the service's two signals, forwarded as changed(), are what make bindings read again.
 */
#include "Views/Screens/Settings/UsageSummaryModel.h"

#include "Config/AppConstants.h"

#include "Account/UsageService.h"
#include "Utilities/FireAndForget.h"
#include "Views/Screens/Settings/UsageSummary.h"

namespace quorvik {

namespace {

const std::optional<UsageStats> noStats;

// The by-value QPointer lives in the coroutine's frame, so the fetch does not depend on the model
// that started it.
QCoro::Task<> refreshUsage(QPointer<UsageService> usage)
{
    if (!usage)
        co_return;
    auto refreshing = usage->refresh();
    co_await refreshing;
}

} // namespace

UsageSummaryModel::UsageSummaryModel(UsageService* usage, QObject* parent)
    : QObject(parent)
    , m_usage(usage)
{
    if (usage) {
        connect(usage, &UsageService::statsChanged, this, &UsageSummaryModel::changed);
        connect(usage, &UsageService::isLoadingChanged, this, &UsageSummaryModel::changed);
    }
}

QString UsageSummaryModel::summaryTitle() const
{
    return UsageSummary::summaryTitle(
        UsageSummary::currentTier(m_usage ? m_usage->stats() : noStats), AppConstants::backendDeployment());
}

QString UsageSummaryModel::summaryDetail() const
{
    const auto& stats = m_usage ? m_usage->stats() : noStats;
    return UsageSummary::summaryDetail(
        UsageSummary::currentTier(stats), UsageSummary::freeLimit(stats), AppConstants::backendDeployment());
}

QString UsageSummaryModel::monthUsage() const
{
    // Without a service the loading flag is false, so the text is "Usage unavailable" rather than
    // an endless "Refreshing…".
    return UsageSummary::monthUsage(m_usage ? m_usage->stats() : noStats, m_usage && m_usage->isLoading());
}

QString UsageSummaryModel::usageCaption() const
{
    return UsageSummary::usageCaption(m_usage ? m_usage->stats() : noStats, AppConstants::backendDeployment());
}

void UsageSummaryModel::refresh()
{
    fireAndForget(refreshUsage(m_usage));
}

} // namespace quorvik
