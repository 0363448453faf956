#pragma once

#include "Shell/MicrophoneAccess.h"

#include <QCoro/QCoroSignal>
#include <QObject>

namespace quorvik::test {

// A microphone authorisation that answers requests only when the test says so, the
// way a system prompt waits for the user. `answer(granted)` also sets the status.
class FakeMicrophoneAccess : public QObject, public MicrophoneAccess {
    Q_OBJECT
public:
    Status current = Status::notDetermined;
    int requests = 0;

    Status status() override { return current; }

    QCoro::Task<bool> requestAccess() override
    {
        ++requests;
        const bool granted = co_await qCoro(this, &FakeMicrophoneAccess::answered);
        co_return granted;
    }

    void answer(bool granted)
    {
        current = granted ? Status::authorized : Status::denied;
        emit answered(granted);
    }

signals:
    void answered(bool granted);
};

} // namespace quorvik::test
