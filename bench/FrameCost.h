#pragma once

#include "BenchClock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <vector>

namespace quorvik::bench {

// What each swapped frame of a window costs the process, in milliseconds of processor
// time: the growth of processSeconds() since the frame before (or since restart()).
// The software renderer draws on the main thread, so that is a frame's whole work, the
// animation step, the delegates it builds, polish, synchronisation and painting; the
// wait between frames, which the window's update pacing adds, costs nothing. Wall
// intervals between swaps are kept beside it.
class FrameCost {
public:
    explicit FrameCost(QQuickWindow& window)
    {
        m_connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            if (!m_recording)
                return;
            const double cpu = processSeconds();
            m_cpu.push_back((cpu - m_lastCpu) * 1000);
            m_intervals.push_back(double(m_wall.nsecsElapsed()) / 1e6);
            m_lastCpu = cpu;
            m_wall.start();
        });
    }
    ~FrameCost() { QObject::disconnect(m_connection); }
    FrameCost(const FrameCost&) = delete;
    FrameCost& operator=(const FrameCost&) = delete;

    // Counts from now; the frames already recorded stay.
    void restart()
    {
        m_lastCpu = processSeconds();
        m_wall.start();
        m_recording = true;
    }
    void stop() { m_recording = false; }
    void clear()
    {
        m_cpu.clear();
        m_intervals.clear();
    }

    const std::vector<double>& cpuMilliseconds() const { return m_cpu; }
    const std::vector<double>& wallMilliseconds() const { return m_intervals; }

private:
    QMetaObject::Connection m_connection;
    bool m_recording = false;
    double m_lastCpu = 0;
    QElapsedTimer m_wall;
    std::vector<double> m_cpu;
    std::vector<double> m_intervals;
};

// Scrolls the flickable `list` down by `step` pixels a frame for `frames` frames, each
// step once the frame before has been swapped, as a steady scroll would; `cost` records
// the frames. False when the frames stopped coming.
inline bool scrollFrameByFrame(QQuickWindow& window, QQuickItem& list, int frames, qreal step, FrameCost& cost)
{
    int steps = 0;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (steps++ < frames) {
            list.setProperty("contentY", list.property("contentY").toReal() + step);
            window.update();
        }
    });
    cost.restart();
    window.update();
    const bool done = QTest::qWaitFor([&] { return steps > frames; }, frames * 1000);
    cost.stop();
    QObject::disconnect(connection);
    return done;
}

} // namespace quorvik::bench
