#include "App/FirstRunTrigger.h"

#include "App/FirstRunPresentation.h"
#include "App/ServiceContainer.h"
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Utilities/FireAndForget.h"

#include <QPointer>
#include <QTimer>

namespace quorvik {

FirstRunTrigger::FirstRunTrigger(ServiceContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
{
    // Only a change into signed in counts; the state the trigger starts with does not,
    // nor does the saved session's restore.
    AuthService& auth = m_container.auth();
    if (auth.isSessionRestored())
        m_wasSignedIn = auth.isSignedIn();
    else
        connect(
            &auth, &AuthService::savedSessionRestored, this,
            [this] { m_wasSignedIn = m_container.auth().isSignedIn(); }, Qt::SingleShotConnection);
    connect(&auth, &AuthService::userChanged, this, [this] {
        if (!m_container.auth().isSessionRestored())
            return;
        const bool signedIn = m_container.auth().isSignedIn();
        if (signedIn && !m_wasSignedIn)
            m_didCheckSignIn = true;
        m_wasSignedIn = signedIn;
    });
    QTimer::singleShot(0, this, [this] { fireAndForget(check()); });
}

QCoro::Task<> FirstRunTrigger::check()
{
    if (m_didCheckSignIn)
        co_return;
    m_didCheckSignIn = true; // before the wait, so the check never starts twice

    QPointer<FirstRunTrigger> self = this;
    PermissionsService& permissions = m_container.permissions();
    auto refreshing = permissions.refresh();
    co_await refreshing;
    if (!self)
        co_return;

    const bool isSignedIn = m_container.auth().isSignedIn();
    const UserDefaults& defaults = m_container.defaults();
    const bool completed = defaults.boolValue(SettingsKeys::onboardingCompleted, false);
    const bool skipped = defaults.boolValue(SettingsKeys::onboardingSkipped, false);
    const FirstRunPresentation presentation(isSignedIn, completed, skipped, permissions.allGranted());
    if (const QString line = presentation.logLine(); !line.isEmpty())
        m_log.info(line);
    presentation.present();
    emit checked();
}

} // namespace quorvik
