/*
 * Keeps the Stats screen's content in step with the usage service and the chosen period. Service
 * signals and period changes both end in recompute(), which builds the content anew and announces
 * just the parts that differ. The parsed days are cached beside it and renewed only when new
 * statistics arrive, so they must be refreshed before the content is.
 */
#include "Views/Screens/Stats/StatsScreenModel.h"

#include "Platform/Workspace.h"

#include "Account/UsageService.h"
#include "Utilities/FireAndForget.h"

#include <utility>

namespace quorvik {

namespace {

const std::optional<UsageStats> noUsageYet;
const QList<StatsSeries::DayPoint> noDays;

StatsScreenContent::Period contentPeriod(StatsScreenModel::Period period)
{
    // The cast relies on both enums listing their periods in the same order; start() checks only
    // that the last ones agree.
    return static_cast<StatsScreenContent::Period>(period);
}

} // namespace

StatsScreenModel::StatsScreenModel(QObject* parent)
    : ScreenModel(parent)
{
}

StatsScreenModel::StatsScreenModel(Services services, QObject* parent)
    : ScreenModel(parent)
{
    start(std::move(services));
}

void StatsScreenModel::build(const WindowServices& window)
{
    Services services;
    services.usage = window.services().usage;
    // The lookup keeps this raw pointer, so the workspace has to outlive the model's use of it.
    if (Workspace* workspace = window.services().workspace)
        services.applicationName = [workspace](const QString& id) { return workspace->applicationName(id); };
    start(std::move(services));
}

// Meant to run once per model: a second call would connect the service's signals again and
// recompute twice for each.
void StatsScreenModel::start(Services services)
{
    m_usage = services.usage;
    m_services = std::move(services);
    static_assert(int(Period::allTime) == int(StatsScreenContent::Period::allTime));
    if (m_usage) {
        m_days = StatsScreenContent::daysOf(m_usage->stats());
        connect(m_usage, &UsageService::statsChanged, this, [this] {
            m_days = StatsScreenContent::daysOf(m_usage->stats());
            recompute();
        });
        connect(m_usage, &UsageService::isLoadingChanged, this, &StatsScreenModel::recompute);
    }
    recompute();
}

// The screen's request ends with the screen; the service's other callers keep theirs.
StatsScreenModel::~StatsScreenModel()
{
    if (m_refresh)
        m_refresh->cancel();
}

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
    // Set before the service is checked, so a first appearance without a service also uses up the
    // one request.
    m_appeared = true;
    if (!m_usage)
        return;
    // The cancellation is kept in a member so that the destructor can end the request.
    m_refresh.emplace();
    fireAndForget(m_usage->refresh(*m_refresh));
}

void StatsScreenModel::recompute()
{
    const std::optional<UsageStats>& stats = m_usage ? m_usage->stats() : noUsageYet;
    const QDate today = m_services.today ? m_services.today() : QDate::currentDate();
    // The new content is fully in place before the first signal, so a slot that reads another
    // property already gets its new value. The old content is kept only for the comparisons below.
    const StatsScreenContent was = std::exchange(m_content,
        StatsScreenContent::make({ stats, m_usage ? m_days : noDays, m_usage && m_usage->isLoading(),
            contentPeriod(m_period), today, m_services.applicationName }));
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
