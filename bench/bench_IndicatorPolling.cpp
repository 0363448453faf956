// One tick of the indicator's position poll while the idle pill is shown, on the X
// server of the session (run inside scripts/testenv): reading the active window's
// screen, the placement rule and the collapse safety net. The tick runs 20 times a
// second, so its budget is 1 ms (2 % of its period).
#include "Indicator/IndicatorController.h"
#include "Linux/X11/X11IndicatorPanel.h"

#include "support/ManualContinuousTimer.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace quorvik;

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    auto defaults = UserDefaults::makeTemporary();
    test::ManualContinuousTimer* polling = nullptr;
    IndicatorController controller(*defaults, std::make_unique<X11IndicatorPanel>(IndicatorController::hiddenSize),
        nullptr, [&](IndicatorController::Timer which) {
            auto timer = std::make_unique<test::ManualContinuousTimer>();
            if (which == IndicatorController::Timer::positionPolling)
                polling = timer.get();
            return timer;
        });
    QCoreApplication::processEvents();

    constexpr int ticks = 2000;
    std::vector<double> micros;
    micros.reserve(ticks);
    for (int i = 0; i < ticks; ++i) {
        const auto start = std::chrono::steady_clock::now();
        polling->elapse();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    const double median = micros[ticks / 2];
    const double p99 = micros[ticks * 99 / 100];
    std::printf(
        "idle poll tick: median %.1f us, p99 %.1f us, max %.1f us (budget 1000 us)\n", median, p99, micros.back());
    // The typical tick is the figure; the tail is the loaded machine's X server.
    return median < 1000 ? 0 : 1;
}
