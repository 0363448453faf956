#include "Views/Screens/Stats/StatsScreenModel.h"

#include "Account/UsageService.h"
#include "Utilities/FireAndForget.h"

#include <utility>

namespace quorvik {

namespace {

const std::optional<UsageStats> noUsageYet;

StatsScreenContent::Period contentPeriod(StatsScreenModel::Period period)
{
    return static_cast<StatsScreenContent::Period>(period);
}

// The request is the service's: it runs to its end, and what it brings is published
// for every view of the figures, also when this screen has gone meanwhile.
QCoro::Task<> refreshStatsUsage(QPointer<UsageService> usage)
{
    if (!usage)
        co_return;
    auto refreshing = usage->refresh();
    co_await refreshing;
}

} // namespace

StatsScreenModel::StatsScreenModel(Services services, QObject* parent)
    : QObject(parent)
    , m_usage(services.usage)
    , m_services(std::move(services))
{
    static_assert(int(Period::allTime) == int(StatsScreenContent::Period::allTime));
    if (m_usage) {
        connect(m_usage, &UsageService::statsChanged, this, &StatsScreenModel::recompute);
        connect(m_usage, &UsageService::isLoadingChanged, this, &StatsScreenModel::recompute);
    }
    recompute();
}

StatsScreenModel::~StatsScreenModel() = default;

void StatsScreenModel::selectPeriod(Period period)
{
    if (period == m_period)
        return;
    m_period = period;
    emit periodChanged();
    recompute();
}

QVariantList StatsScreenModel::periodOptions() const
{
    QVariantList options;
    for (const StatsScreenContent::Period period : StatsScreenContent::periods()) {
        options.append(QVariantMap {
            { QStringLiteral("value"), int(period) },
            { QStringLiteral("label"), StatsScreenContent::label(period) },
            { QStringLiteral("id"), StatsScreenContent::periodID(period) },
        });
    }
    return options;
}

void StatsScreenModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    fireAndForget(refreshStatsUsage(m_usage));
}

void StatsScreenModel::recompute()
{
    const std::optional<UsageStats>& stats = m_usage ? m_usage->stats() : noUsageYet;
    const QDate today = m_services.today ? m_services.today() : QDate::currentDate();
    const StatsScreenContent was = std::exchange(m_content,
        StatsScreenContent::make(
            { stats, m_usage && m_usage->isLoading(), contentPeriod(m_period), today, m_services.applicationName }));
    const StatsScreenContent& now = m_content;
    if (now.metaLines != was.metaLines)
        emit metaChanged();
    if (now.heroTitle != was.heroTitle || now.heroSubLine != was.heroSubLine || now.hero != was.hero)
        emit heroChanged();
    if (now.totalWords != was.totalWords || now.captures != was.captures || now.time != was.time)
        emit figuresChanged();
    if (now.windowCaption != was.windowCaption)
        emit windowCaptionChanged();
    if (now.heatmap != was.heatmap)
        emit heatmapChanged();
    if (now.timeOfDay != was.timeOfDay)
        emit timeOfDayChanged();
    if (now.pace != was.pace)
        emit paceChanged();
    if (now.apps != was.apps)
        emit appsChanged();
}

} // namespace quorvik
