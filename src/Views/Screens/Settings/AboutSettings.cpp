#include "Views/Screens/Settings/AboutSettings.h"

#include "Account/UsageService.h"
#include "Shell/UpdateService.h"
#include "Utilities/FireAndForget.h"

namespace quorvik {

AboutSettings::AboutSettings(QObject* parent)
    : ScreenModel(parent)
{
}

AboutSettings::AboutSettings(
    UsageService* usage, UpdateService* updates, QString version, QString buildNumber, bool compact, QObject* parent)
    : ScreenModel(parent)
    , m_compact(compact)
{
    start(std::move(usage), std::move(updates), std::move(version), std::move(buildNumber));
}

void AboutSettings::build(const WindowServices& window)
{
    const Services& app = window.services();
    start(app.usage, app.updates, app.version, app.buildNumber);
}

void AboutSettings::start(UsageService* usage, UpdateService* updates, QString version, QString buildNumber)
{
    m_usage = usage;
    m_updates = updates;
    m_version = std::move(version);
    m_buildNumber = std::move(buildNumber);
    if (m_updates)
        connect(m_updates, &UpdateService::canCheckForUpdatesChanged, this, &AboutSettings::changed);
}

AboutSettings::~AboutSettings()
{
    setActive(false);
}

QString AboutSettings::shown(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("—") : value;
}

bool AboutSettings::canCheckForUpdates() const
{
    return m_updates && m_updates->canCheckForUpdates();
}

void AboutSettings::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_refresh) {
        m_refresh->cancel();
        m_refresh.reset();
    }
    if (active && m_usage) {
        m_refresh = HttpCancellation();
        fireAndForget(m_usage->refresh(*m_refresh));
    }
    emit activeChanged();
}

void AboutSettings::checkForUpdates()
{
    if (m_updates)
        m_updates->checkForUpdates();
}

} // namespace quorvik
