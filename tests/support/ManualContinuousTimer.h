#pragma once

#include "Utilities/ContinuousTimer.h"

namespace quorvik::test {

// A ContinuousTimer that fires only when the test says so.
class ManualContinuousTimer final : public ContinuousTimer {
public:
    std::chrono::milliseconds interval { 0 };
    int starts = 0;

    void start(std::chrono::milliseconds i) override
    {
        interval = i;
        ++starts;
        m_running = true;
    }
    void stop() override { m_running = false; }
    bool isActive() const override { return m_running; }

    // Lets the period elapse: fires when armed, as the real timer would.
    void elapse()
    {
        if (!m_running)
            return;
        m_running = false;
        emit timeout();
    }

private:
    bool m_running = false;
};

} // namespace quorvik::test
