// The history stores' budgets: loading 10,000 dictations of 300 characters, one write,
// the main thread's share of an add, the Ask insert-and-trim at 500 rows, and a trim
// from 10,000 rows to 500. Runs on the build folder's disk and on /dev/shm (tmpfs).
// Prints the median and the worst of the repetitions, in milliseconds.
#include "Config/UserDefaults.h"
#include "Stores/AskHistoryStore.h"
#include "Stores/ClipboardHistory.h"
#include "Stores/ClipboardStore.h"
#include "Stores/RecordingEncoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace quorvik;

namespace {

// Lets ClipboardHistory be built without a real encoder: encodeAAC reports success and writes
// nothing, so no audio work can enter the figures.
struct NoEncoding : RecordingEncoding {
    Container sniff(const QByteArray&) const override { return Container::unknown; }
    tl::expected<void, QString> encodeAAC(const QString&, const QString&) const override { return {}; }
};

// The monotonic clock ignores changes to the system time. The nanosecond part may be negative and
// still add up: from 1.9 s to 2.1 s is 1000 - 800 = 200 ms.
double wallMs(const std::function<void()>& work)
{
    timespec a {}, b {};
    clock_gettime(CLOCK_MONOTONIC, &a);
    work();
    clock_gettime(CLOCK_MONOTONIC, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

// CPU time of the calling thread only: what the main thread spends, not what it waits.
double threadCpuMs(const std::function<void()>& work)
{
    timespec a {}, b {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

// Takes the samples by value, so sorting leaves the caller's order alone; the list must not be
// empty. The median is the element at size / 2, the 21st smallest of 40. Only the median is held
// against the budget, and "OVER" is just printed.
void report(const char* what, const char* where, std::vector<double> ms, double budget)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-34s %-8s median %8.3f ms  worst %8.3f ms  budget %7.1f ms  %s\n", what, where, median, ms.back(),
        budget, median < budget ? "ok" : "OVER");
}

// i sets the letter, the time and the flag: 27 gives 300 times 'b', 27 s after entry 0, and false.
// The id is new on each call, so calling twice with one i still gives two distinct rows.
ClipboardEntry dictation(int i)
{
    return ClipboardEntry { QUuid::createUuid(), QString(300, QLatin1Char('a' + i % 26)),
        QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + qint64(i) * 1000, Qt::UTC),
        QStringLiteral("org.example.app"), QStringLiteral("Window"), i % 2 == 0 };
}

// Only the time depends on i, a second later for each step, which gives the rows a clear order of
// age for the trims.
AskHistoryEntry question(int i)
{
    return AskHistoryEntry::fromResult(QString(100, QLatin1Char('q')),
        AssistantResult::answer(QString(300, QLatin1Char('a')),
            { { QStringLiteral("Source"), QUrl(QStringLiteral("https://example.com/page")) } }),
        QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + qint64(i) * 1000, Qt::UTC));
}

// Hands all rows over in a single write call. The lambda owns a copy of the list, and the first
// failed insert ends it. waitFor spins an event loop until the task is done, so main needs its
// application object before this runs.
void fill(ClipboardStore& store, int count)
{
    QList<ClipboardEntry> rows;
    for (int i = 0; i < count; ++i)
        rows.append(dictation(i));
    (void)QCoro::waitFor(store.write([rows](DBHandle& db) -> DBHandle::Result {
        for (const auto& r : rows)
            if (auto done = db.insert(r); !done)
                return done;
        return {};
    }));
}

// Adds to what the store already holds; a caller that wants exactly count rows has to empty it
// first.
void fillAsk(AskHistoryStore& store, int count)
{
    QList<AskHistoryEntry> rows;
    for (int i = 0; i < count; ++i)
        rows.append(question(i));
    (void)QCoro::waitFor(store.write([rows](AskHistoryDB& db) -> AskHistoryDB::Result {
        for (const auto& r : rows)
            if (auto done = db.insert(r); !done)
                return done;
        return {};
    }));
}

void run(const QString& folder, const char* where)
{
    // The folder and the databases in it are deleted when run returns. It is declared before the
    // stores, so they are destroyed before their files go.
    QTemporaryDir dir(folder + QStringLiteral("/quorvik-bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("clipboard.sqlite"));
    {
        // The block closes the filling store before the loads open the same file.
        auto store = ClipboardStore::open(path);
        fill(*store, 10'000);
    }

    std::vector<double> loads;
    for (int i = 0; i < 15; ++i) {
        // A new store for each repetition, opened outside the timing, so the figure is that of
        // loadAll alone on a store that has not loaded yet.
        auto store = ClipboardStore::open(path);
        loads.push_back(wallMs([&] { (void)store->loadAll(); }));
    }
    report("loadAll, 10,000 x 300 characters", where, loads, 50);

    auto store = ClipboardStore::open(path);
    std::vector<double> writes;
    for (int i = 0; i < 40; ++i) {
        // Starts past the 10,000 rows of fill, so each new entry is later than those stored. It is
        // built outside the timing.
        const ClipboardEntry e = dictation(20'000 + i);
        writes.push_back(
            wallMs([&] { (void)QCoro::waitFor(store->write([e](DBHandle& db) { return db.insert(e); })); }));
    }
    report("one write (insert)", where, writes, 20);
    // Closes this store before ClipboardHistory is given the same path.
    store.reset();

    auto defaults = UserDefaults::makeTemporary();
    defaults->setValue(QStringLiteral("history.keepRecordings"), false);
    // Works on the same file, which by now holds the 10,000 rows and the 40 single writes, so the
    // adds are measured on a full history.
    ClipboardHistory history(*defaults, std::make_shared<NoEncoding>(), path);
    std::vector<double> adds;
    for (int i = 0; i < 40; ++i)
        adds.push_back(threadCpuMs([&] {
            (void)QCoro::waitFor(history.add(std::nullopt, QString(300, QLatin1Char('z')), QStringLiteral("app"),
                std::nullopt, false, std::nullopt));
        }));
    report("add, main-thread CPU", where, adds, 1);

    const QString askPath = dir.filePath(QStringLiteral("ask_history.sqlite"));
    auto ask = AskHistoryStore::open(askPath);
    // Filled right up to the limit, so each round below takes the table to 501 rows and the trim
    // has one to remove.
    fillAsk(*ask, 500);
    std::vector<double> trims;
    for (int i = 0; i < 40; ++i) {
        const AskHistoryEntry e = question(1'000 + i);
        trims.push_back(wallMs([&] {
            (void)QCoro::waitFor(ask->write([e](AskHistoryDB& db) -> AskHistoryDB::Result {
                // Insert and trim share one write call, so they are timed as one; a failed insert
                // returns before the trim.
                if (auto r = db.insert(e); !r)
                    return r;
                return db.trimToLast(500);
            }));
        }));
    }
    report("Ask insert and trim at 500", where, trims, 5);

    std::vector<double> bigTrims;
    for (int i = 0; i < 5; ++i) {
        (void)QCoro::waitFor(ask->write([](AskHistoryDB& db) { return db.deleteAll(); }));
        // The previous trim left only 500 rows, so the table is emptied and refilled outside the
        // timing, and each of the five trims has 9,500 rows to remove.
        fillAsk(*ask, 10'000);
        bigTrims.push_back(
            wallMs([&] { (void)QCoro::waitFor(ask->write([](AskHistoryDB& db) { return db.trimToLast(500); })); }));
    }
    report("Ask trim 10,000 to 500", where, bigTrims, 500);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*=false");
    // "disk" is whatever holds the current directory, so the place the program is started from
    // decides what is measured.
    run(QDir::currentPath(), "disk");
    if (QDir(QStringLiteral("/dev/shm")).exists())
        run(QStringLiteral("/dev/shm"), "tmpfs");
    // The exit code does not reflect the budgets; they have to be read from the printed lines.
    return 0;
}
