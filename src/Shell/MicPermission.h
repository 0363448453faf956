#pragma once

#include "Shell/MicrophoneAccess.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace quorvik {

// The process-wide microphone request: the system is asked at most once per launch.
// The container owns one and hands `requester()` to every capture path. A caller that
// arrives while the request is still waiting for its answer waits for that same
// answer instead of being refused. Main thread only.
class MicPermission : public QObject {
    Q_OBJECT
public:
    explicit MicPermission(std::shared_ptr<MicrophoneAccess> access, QObject* parent = nullptr);
    ~MicPermission() override;

    // Whether the program may use the microphone.
    QCoro::Task<bool> requestAccessOnce();
    // `requestAccessOnce` as the callable the recorders take.
    std::function<QCoro::Task<bool>()> requester();

    MicrophoneAccess& access() const { return *m_access; }
    bool hasRequestedThisLaunch() const { return m_hasRequestedThisLaunch; }
    bool isRequestPending() const { return m_pending; }

signals:
    void requestAnswered(bool granted);

private:
    std::shared_ptr<MicrophoneAccess> m_access;
    bool m_hasRequestedThisLaunch = false;
    bool m_lastGranted = false;
    bool m_pending = false;
};

} // namespace quorvik
