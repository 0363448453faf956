#include "Views/Main/SidebarModel.h"

#include "Stores/ClipboardHistory.h"
#include "Stores/PendingTranscriptions.h"

#include <cmath>
#include <cstdio>

namespace quorvik {

SidebarModel::SidebarModel(Services inputs, QObject* parent)
    : QObject(parent)
    , m_nav(inputs.nav)
    , m_history(inputs.history)
    , m_pending(inputs.pending)
    , m_theme(inputs.theme)
    , m_processStart(inputs.processStart)
    , m_version(std::move(inputs.version))
    , m_now(inputs.now ? std::move(inputs.now) : Now([] { return ContinuousClock::now(); }))
    , m_timer(inputs.timer ? std::move(inputs.timer) : std::make_unique<ContinuousTimer>())
{
    if (m_history)
        connect(m_history, &ClipboardHistory::entriesChanged, this, &SidebarModel::historyCountChanged);
    if (m_pending)
        connect(m_pending, &PendingTranscriptions::itemsChanged, this, &SidebarModel::queueChanged);
    if (m_theme)
        connect(m_theme, &ThemeService::modeChanged, this, &SidebarModel::themeChanged);
    connect(m_timer.get(), &ContinuousTimer::timeout, this, [this] {
        emit uptimeChanged();
        armTick();
    });
    armTick();
}

SidebarModel::~SidebarModel() = default;

void SidebarModel::armTick()
{
    // The next multiple of 30 s after the start, so the ticks keep their phase.
    using namespace std::chrono;
    const auto elapsed = duration_cast<milliseconds>(m_now() - m_processStart);
    const milliseconds tick = uptimeTick;
    const auto intoTick = elapsed.count() >= 0 ? elapsed % tick : milliseconds(0);
    m_timer->start(tick - intoTick);
}

std::optional<QString> SidebarModel::numPill(NavigationModel::Route route, qsizetype historyCount)
{
    if (route == NavigationModel::Route::logs)
        return QStringLiteral("live");
    if (route != NavigationModel::Route::history || historyCount <= 0)
        return std::nullopt;
    if (historyCount < 1000)
        return QString::number(historyCount);
    // In the C locale whatever the user's, so the decimal point is always a point.
    char text[32];
    std::snprintf(text, sizeof text, "%.1fk", static_cast<double>(historyCount) / 1000.0);
    return QString::fromLatin1(text);
}

QString SidebarModel::formatUptime(double seconds)
{
    const auto n = static_cast<long long>(std::isfinite(seconds) && seconds > 0 ? std::trunc(seconds) : 0);
    const long long minutes = (n % 3600) / 60;
    if (n >= 3600)
        return QStringLiteral("%1h %2m").arg(n / 3600).arg(minutes);
    return QStringLiteral("%1m").arg(minutes);
}

QString SidebarModel::shownVersion(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("—") : version;
}

QString SidebarModel::themeIcon(ThemeService::Mode mode)
{
    return mode == ThemeService::Mode::dark ? QStringLiteral("moon.fill") : QStringLiteral("sun.max");
}

QString SidebarModel::themeTooltip(ThemeService::Mode mode)
{
    return mode == ThemeService::Mode::dark ? QStringLiteral("Switch to Light Mode")
                                            : QStringLiteral("Switch to Dark Mode");
}

QString SidebarModel::uptime() const
{
    const auto elapsed = std::chrono::duration<double>(m_now() - m_processStart);
    return formatUptime(elapsed.count());
}

QString SidebarModel::queue() const
{
    return QString::number(m_pending ? m_pending->items().size() : 0);
}

int SidebarModel::historyCount() const
{
    return m_history ? static_cast<int>(m_history->entries().size()) : 0;
}

QString SidebarModel::themeIcon() const
{
    return themeIcon(m_theme ? m_theme->mode() : ThemeService::Mode::light);
}

QString SidebarModel::themeTooltip() const
{
    return themeTooltip(m_theme ? m_theme->mode() : ThemeService::Mode::light);
}

QString SidebarModel::pill(NavigationModel::Route route) const
{
    return numPill(route, historyCount()).value_or(QString());
}

QString SidebarModel::pillOf(const QString& rawValue) const
{
    const auto route = NavigationModel::route(rawValue);
    return route ? pill(*route) : QString();
}

void SidebarModel::toggleTheme()
{
    if (m_theme)
        m_theme->setMode(m_theme->isDark() ? ThemeService::Mode::light : ThemeService::Mode::dark);
}

void SidebarModel::clickSettings()
{
    if (!m_nav)
        return;
    if (!m_nav->settingsPopoverOpen())
        m_nav->setSettingsPopoverTab(NavigationModel::Route::general);
    m_nav->setSettingsPopoverOpen(!m_nav->settingsPopoverOpen());
}

} // namespace quorvik
