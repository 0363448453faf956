/*
 * Derives the stats panel's figures from the usage service and the record keys from the hotkey
 * service. Nothing is cached: each getter reads the service again, and the services' change
 * signals are passed on so that bindings do so. The text helpers work only on the stats they are
 * given, and a figure that cannot be worked out becomes a dash.
 */
#include "Views/Screens/Home/HomeStatsPanelModel.h"

#include "Account/UsageService.h"
#include "Hotkeys/HotkeyService.h"
#include "Utilities/TimeFormatting.h"
#include "Views/Screens/Settings/UsageSummary.h"
#include "Views/Window/NavigationModel.h"

#include <algorithm>
#include <cmath>

namespace quorvik {

namespace {

// stats() returns a reference, so the case without a service needs an empty value that outlives
// the call.
const std::optional<UsageStats> noPanelStats;
const QString noFigure = QStringLiteral("\u2014");

// What typing this month's words would have taken, less the time spent dictating them.
double monthSavedSeconds(const UsagePeriod& month)
{
    // If the typing rate were 40 words a minute, 400 words would take 600 s to type; with 200 s
    // spent dictating, 400 s are saved.
    const double saved = (static_cast<double>(month.words) * 60.0) / HomeStatsPanelModel::typingWordsPerMinute
        - static_cast<double>(month.seconds);
    // Dictation slower than the typing rate would give a negative saving, which is shown as zero.
    return std::max(saved, 0.0);
}

} // namespace

HomeStatsPanelModel::HomeStatsPanelModel(
    UsageService* usage, HotkeyService* hotkeys, NavigationModel* nav, QObject* parent)
    : QObject(parent)
    , m_usage(usage)
    , m_hotkeys(hotkeys)
    , m_nav(nav)
{
    if (usage) {
        connect(usage, &UsageService::statsChanged, this, &HomeStatsPanelModel::usageChanged);
        // Both signals lead to usageChanged because loading() depends on the stats as well as on
        // the loading flag.
        connect(usage, &UsageService::isLoadingChanged, this, &HomeStatsPanelModel::usageChanged);
    }
    if (hotkeys)
        connect(hotkeys, &HotkeyService::recordBindingChanged, this, &HomeStatsPanelModel::bindingChanged);
}

const std::optional<UsageStats>& HomeStatsPanelModel::stats() const
{
    return m_usage ? m_usage->stats() : noPanelStats;
}

QString HomeStatsPanelModel::totalWords(const std::optional<UsageStats>& stats)
{
    return stats ? UsageSummary::format(stats->allTime.words) : noFigure;
}

QString HomeStatsPanelModel::wpm(const std::optional<UsageStats>& stats)
{
    // Without a recorded second there is no rate, and the division below would be by zero.
    if (!stats || stats->allTime.seconds < 1)
        return noFigure;
    const double minutes = static_cast<double>(stats->allTime.seconds) / 60.0;
    // For example, 100 words in 40 s are 100 / 0.667, or 150 words a minute.
    const double rate = static_cast<double>(stats->allTime.words) / minutes;
    return QString::number(static_cast<qint64>(std::round(rate))); // halves away from zero
}

QString HomeStatsPanelModel::thirdValue(const std::optional<UsageStats>& stats)
{
    // Prefers this month's saving and falls back to the total recorded time. thirdLabel repeats
    // this test, so the two have to change together or the caption would name the wrong figure.
    if (stats && stats->month.words >= 1)
        return TimeFormatting::timeSaved(monthSavedSeconds(stats->month));
    if (stats && stats->allTime.seconds > 0)
        return TimeFormatting::timeSaved(static_cast<double>(stats->allTime.seconds));
    return noFigure;
}

QString HomeStatsPanelModel::thirdLabel(const std::optional<UsageStats>& stats)
{
    return stats && stats->month.words >= 1 ? QStringLiteral("time saved") : QStringLiteral("recorded");
}

QString HomeStatsPanelModel::timeSaved(const std::optional<UsageStats>& stats)
{
    // Unlike thirdValue, this has no fallback to recorded time, so a month without words gives the
    // dash.
    if (stats && stats->month.words >= 1)
        return TimeFormatting::timeSaved(monthSavedSeconds(stats->month));
    return noFigure;
}

bool HomeStatsPanelModel::loading() const
{
    // True only while no stats are held yet, so a later refresh leaves the existing figures on
    // show.
    return m_usage && m_usage->isLoading() && !m_usage->stats();
}

int HomeStatsPanelModel::recordKeyCode() const
{
    // Without a hotkey service the default binding is used, here and for the modifiers, so the key
    // and its modifiers come from the same binding.
    return (m_hotkeys ? m_hotkeys->recordBinding() : HotkeyService::defaultRecordBinding).keyCode;
}

int HomeStatsPanelModel::recordModifiers() const
{
    return static_cast<int>((m_hotkeys ? m_hotkeys->recordBinding() : HotkeyService::defaultRecordBinding).modifiers);
}

void HomeStatsPanelModel::changeBinding()
{
    if (m_nav)
        m_nav->openSettings(NavigationModel::Route::shortcuts);
}

} // namespace quorvik
