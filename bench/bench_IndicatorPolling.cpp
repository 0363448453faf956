// The idle pill on the X server of the session (run inside scripts/testenv), signed
// in and left alone: the process's share of one core and its wakeups a second over
// 20 s, with the panel following the active window from the server's events, against
// the same panel asked on every 50 ms tick of the position poll (three round trips to
// the server a tick, as it was placed before). Budgets for the idle program: 0.15 % of
// a core and one wakeup a second. Then the cost of one tick of the poll itself, as it
// runs while the pointer matters (the cluster expanded) or a capture is shown.
#include "Indicator/IndicatorController.h"
#include "Linux/X11/X11IndicatorPanel.h"

#include "BenchClock.h"
#include "support/ManualContinuousTimer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace quorvik;
using namespace quorvik::bench;

namespace {

// The times the threads of this process went to sleep (and so woke up again) so far.
qint64 wakeups()
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(int(sizeof("voluntary_ctxt_switches:") - 1)).trimmed().toLongLong();
        }
    }
    return total;
}

// The X11 panel, but asked for the active screen on every tick as before.
class AskedPanel final : public IndicatorPanel {
public:
    AskedPanel()
        : m_panel(IndicatorController::hiddenSize)
    {
    }
    PassthroughContainer& container() override { return m_panel.container(); }
    void containerChanged() override { m_panel.containerChanged(); }
    void refreshHover() override { m_panel.refreshHover(); }
    QRect frame() const override { return m_panel.frame(); }
    void setFrame(const QRect& frame) override { m_panel.setFrame(frame); }
    bool isVisible() const override { return m_panel.isVisible(); }
    void orderFront() override { m_panel.orderFront(); }
    void orderOut() override { m_panel.orderOut(); }
    void setAcceptsMouse(bool accepts) override { m_panel.setAcceptsMouse(accepts); }
    void setTakesFocus(bool takes) override { m_panel.setTakesFocus(takes); }
    std::optional<IndicatorScreen> activeScreen() const override { return m_panel.askActiveScreen(); }
    std::optional<IndicatorScreen> panelScreen() const override { return m_panel.panelScreen(); }
    QPoint cursorPosition() const override { return m_panel.cursorPosition(); }

private:
    X11IndicatorPanel m_panel;
};

struct Idle {
    double share = 0; // of one core
    double wakeupsPerSecond = 0;
};

// The idle pill shown for a second, then 20 s measured.
Idle idleWith(std::unique_ptr<IndicatorPanel> panel)
{
    auto defaults = UserDefaults::makeTemporary();
    IndicatorController controller(*defaults, std::move(panel));
    runFor(1000);
    const double cpu = processSeconds();
    const qint64 woken = wakeups();
    const auto start = std::chrono::steady_clock::now();
    runFor(20000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return { (processSeconds() - cpu) / wall, double(wakeups() - woken) / wall };
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);

    const Idle asked = idleWith(std::make_unique<AskedPanel>());
    std::printf("idle, asked every tick: %.3f %% of one core, %.1f wakeups a second\n", asked.share * 100,
        asked.wakeupsPerSecond);
    const Idle followed = idleWith(std::make_unique<X11IndicatorPanel>(IndicatorController::hiddenSize));
    std::printf("idle, following events: %.3f %% of one core, %.1f wakeups a second (budget 0.15 %%, 1)\n",
        followed.share * 100, followed.wakeupsPerSecond);

    auto defaults = UserDefaults::makeTemporary();
    test::ManualContinuousTimer* polling = nullptr;
    IndicatorController controller(*defaults, std::make_unique<X11IndicatorPanel>(IndicatorController::hiddenSize),
        nullptr, [&](IndicatorController::Timer which) {
            auto timer = std::make_unique<test::ManualContinuousTimer>();
            if (which == IndicatorController::Timer::positionPolling)
                polling = timer.get();
            return timer;
        });
    controller.expand(); // the pointer matters: the poll runs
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
    std::printf(
        "poll tick, cluster expanded: median %.1f us, p99 %.1f us\n", micros[ticks / 2], micros[ticks * 99 / 100]);
    return followed.share <= 0.0015 && followed.wakeupsPerSecond <= 1.0 ? 0 : 1;
}
