// The Logs screen's model on a window of 5,000 lines: the main thread's share of a
// reload (from the read's end on the screen's queue to the model having applied it:
// the hop back, the comparison, the filters, the row updates, counted as the main
// thread's own processor time) when every line is new and when the tail moved by 50
// lines; and a refilter (typing a query, picking a level, clearing them). The window
// itself (ids, newest-first sort, tallies) is built on the screen's queue and timed
// apart. Budgets: a reload under 4 ms, a refilter under 8 ms of main thread.
#include "BenchClock.h"
#include "Views/Screens/Logs/LogsScreenModel.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

using namespace quorvik;
using Clock = std::chrono::steady_clock;

namespace {

const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);

QVector<LogEntry> lines(int first, int count)
{
    static const QStringList categories { "pipeline", "paste", "auth", "http", "hotkey", "live-ws", "transcribe",
        "cleanup", "indicator", "clipboard-store", "vocabulary", "theme", "usage", "recording-store", "audio-device",
        "streaming-recorder", "permissions", "workspace", "logs-ui", "app" };
    QVector<LogEntry> out;
    out.reserve(count);
    for (int i = first; i < first + count; ++i) {
        LogEntry e;
        e.date = t0.addMSecs(i * 37);
        e.level = i % 17 == 0 ? LogLevel::err : LogLevel::info;
        e.category = categories.at(i % categories.size());
        e.message = QStringLiteral("Capture %1 delivered through the batch road: %2 words pasted into "
                                   "com.example.editor after %3 ms")
                        .arg(i)
                        .arg(i % 90)
                        .arg(i % 700);
        e.subsystem = QStringLiteral("com.quorvik.mac");
        e.threadID = 1000 + i % 4;
        e.processID = 4242;
        e.sender = QStringLiteral("quorvik");
        out.push_back(e);
    }
    return out;
}

// Gives the lines set last and notes when each read ended.
class BenchSource final : public LogSource {
public:
    void set(QVector<LogEntry> next)
    {
        std::lock_guard lock(m_mutex);
        m_lines = std::move(next);
    }
    Clock::time_point ended() const
    {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }
    tl::expected<QVector<LogEntry>, QString> read(const QDateTime&) override
    {
        std::lock_guard lock(m_mutex);
        QVector<LogEntry> copy = m_lines;
        m_ended = Clock::now();
        return copy;
    }

private:
    mutable std::mutex m_mutex;
    QVector<LogEntry> m_lines;
    Clock::time_point m_ended;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    constexpr int size = 5000;
    constexpr int runs = 15;

    auto source = std::make_shared<BenchSource>();
    // Windows oldest first, the way the store hands them over; the window (ids, sort,
    // tallies) is built on the queue, so the read's end is after the source returns.
    std::vector<double> fresh;
    std::vector<double> sliding;
    std::vector<double> freshWall;
    std::vector<double> slidingWall;
    std::vector<double> typing;
    std::vector<double> level;
    std::vector<double> clearing;
    std::vector<double> building;
    for (int run = 0; run < runs; ++run) {
        const QVector<LogEntry> written = lines(0, size);
        const auto start = Clock::now();
        const LogWindow window = LogEntries::window(written);
        building.push_back(ms(Clock::now() - start));
        if (window.entries.size() != size)
            return 1;
    }
    for (int run = 0; run < runs; ++run) {
        source->set(lines(0, size));
        LogsScreenModel::Services inputs;
        inputs.source = source;
        inputs.now = [] { return t0; };
        Clock::time_point applied;
        double appliedCpu = 0;
        LogsScreenModel model(std::move(inputs), WindowEnvironment());
        QObject::connect(&model, &LogsScreenModel::changed, &model, [&] {
            applied = Clock::now();
            appliedCpu = quorvik::bench::threadSeconds();
        });
        // The main thread waits without cost while the queue reads and builds the window.
        double mainStart = quorvik::bench::threadSeconds();
        while (model.readsInFlight() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        fresh.push_back((appliedCpu - mainStart) * 1000);
        freshWall.push_back(ms(applied - source->ended()));
        if (model.rows()->rowCount() != size)
            return std::fprintf(stderr, "rows: %d\n", model.rows()->rowCount()), 1;

        source->set(lines(50, size));
        mainStart = quorvik::bench::threadSeconds();
        model.reload();
        while (model.readsInFlight() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sliding.push_back((appliedCpu - mainStart) * 1000);
        slidingWall.push_back(ms(applied - source->ended()));

        auto start = Clock::now();
        model.setQuery(QStringLiteral("editor after 6"));
        typing.push_back(ms(Clock::now() - start));
        start = Clock::now();
        model.pickLevel(4);
        level.push_back(ms(Clock::now() - start));
        start = Clock::now();
        model.pickLevel(0);
        model.setQuery(QString());
        clearing.push_back(ms(Clock::now() - start));
    }
    std::printf("Logs screen, %d lines, median of %d runs (main thread):\n", size, runs);
    const double queue = median(building);
    std::printf("  on the queue, building the window (ids, sort, tallies): %.2f ms\n", queue);
    std::printf("  reload, every line new:       %.2f ms  (budget 4; read end to applied, wall: %.2f)\n", median(fresh),
        median(freshWall));
    std::printf("  reload, tail moved 50 lines:  %.2f ms  (budget 4; read end to applied, wall: %.2f)\n",
        median(sliding), median(slidingWall));
    std::printf("  refilter, typing a query:     %.2f ms  (budget 8)\n", median(typing));
    std::printf("  refilter, picking a level:    %.2f ms  (budget 8)\n", median(level));
    std::printf("  refilter, clearing both:      %.2f ms  (budget 8)\n", median(clearing));
    return 0;
}
