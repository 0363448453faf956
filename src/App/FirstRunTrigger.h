#pragma once

#include "Logging/Logger.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace quorvik {

class ServiceContainer;

// Once per launch, on the first turn of the event loop after it is made: refreshes
// the permissions, then decides whether the user needs the main window now (to sign
// in, to go through onboarding, to be reminded of a skipped one, or to grant
// accessibility) and opens it. A sign-in before the check starts cancels it for good:
// the window's own gates take over from there.
class FirstRunTrigger : public QObject {
    Q_OBJECT
public:
    // `container` must outlive the trigger.
    explicit FirstRunTrigger(ServiceContainer& container, QObject* parent = nullptr);

    bool didCheckSignIn() const { return m_didCheckSignIn; }

signals:
    // The check has made its decision (and acted on it).
    void checked();

private:
    QCoro::Task<> check();

    ServiceContainer& m_container;
    const Logger m_log { LogCategory::firstRun };
    bool m_didCheckSignIn = false;
    bool m_wasSignedIn = false;
};

} // namespace quorvik
