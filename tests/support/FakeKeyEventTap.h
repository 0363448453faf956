#pragma once

#include "Hotkeys/KeyEventTap.h"

#include <atomic>

namespace quorvik::test {

// A tap driven by the test: `send` runs the owner's handler at once, on the calling
// thread, and returns its decision.
class FakeKeyEventTap : public KeyEventTap {
public:
    void start(const QString& threadName, QList<Grab> grabs, Handler handler, StatusHandler statusHandler) override
    {
        lastThreadName = threadName;
        this->grabs = std::move(grabs);
        m_handler = std::move(handler);
        m_statusHandler = std::move(statusHandler);
        ++startCount;
        setStatus(startStatus);
    }
    void setGrabs(QList<Grab> g) override { grabs = std::move(g); }
    void stop() override
    {
        m_handler = {};
        m_status = Status::stopped;
        ++stopCount;
    }
    Status status() const override { return m_status; }
    bool suppressing() const override { return suppressingGrabs; }

    void setStatus(Status s)
    {
        m_status = s;
        if (m_statusHandler)
            m_statusHandler(s);
    }

    bool send(Kind kind, std::uint16_t keyCode, std::uint64_t flags, bool autoRepeat = false)
    {
        return m_handler ? m_handler(Event { kind, keyCode, flags, autoRepeat }) : false;
    }

    QString lastThreadName;
    QList<Grab> grabs;
    Status startStatus = Status::active;
    std::atomic<bool> suppressingGrabs { true };
    int startCount = 0;
    int stopCount = 0;

private:
    Handler m_handler;
    StatusHandler m_statusHandler;
    std::atomic<Status> m_status { Status::stopped };
};

} // namespace quorvik::test
