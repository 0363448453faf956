// Start to the tray icon docked, and resident memory at that moment and once idle,
// for the program against a bare Qt tray icon (bench_HelloTray) and a bare Qt Quick
// hello-world (bench_HelloQuick) on the same session and renderer. Run inside
// scripts/testenv: all need the display, and the program a tray host and a keyring.
// The dock is seen from outside, as the user sees the icon: the tray host reparents
// the program's icon window into its own (the X ReparentNotify to a window of the
// tray's client); each program's own "shown" line is reported beside it. Seven pairs
// by turns, each pair's order swapped from the last (QUORVIK_BENCH_RUNS sets the
// pairs). The main thread's time on a core to the dock is given beside, as the
// scheduler counts it: a figure the machine's load hardly moves. Budgets: docked start at most 3x the bare tray icon's;
// start-up RSS at most 3x and idle RSS at most 2x the hello-world's.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>
#include <xcb/xcb.h>

namespace {

struct Run {
    double startMs = -1; // to the program's own line
    double dockedMs = -1; // to its tray icon's reparent into the tray
    double startRssMb = -1;
    double idleRssMb = -1;
    double mainCpuMs = -1; // the main thread's time on a core, to the dock
};

// The display as the tray host's neighbours see it: every reparent of a child of the
// root, and whether it took a window of a given process into the tray's client.
class DockWatch {
public:
    DockWatch()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        m_clientMask = ~setup->resource_id_mask;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("_NET_SYSTEM_TRAY_S0")), nullptr);
        if (owner) {
            m_trayClient = owner->owner & m_clientMask;
            std::free(owner);
        }
        xcb_flush(m_c);
    }
    ~DockWatch()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    bool ready() const { return m_c && !xcb_connection_has_error(m_c) && m_trayClient; }
    int fd() const { return xcb_get_file_descriptor(m_c); }
    // Takes in what arrived; true once a window of `pid` went into the tray.
    bool docked(qint64 pid)
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
                const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                if ((reparent->parent & m_clientMask) == m_trayClient && pidOf(reparent->window) == pid)
                    m_docked = true;
            }
            std::free(event);
        }
        return m_docked;
    }
    void reset() { m_docked = false; }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    qint64 pidOf(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    uint32_t m_clientMask = 0;
    uint32_t m_trayClient = 0;
    xcb_atom_t m_pidAtom = 0;
    bool m_docked = false;
};

double rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The time the process's main thread has spent on a core so far (the scheduler's own
// count): unlike the wall clock, it hardly moves with the machine's load.
double mainThreadCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    return stat.readAll().split(' ').value(0).toDouble() / 1e6;
}

// Starts `program`, waits for `marker` on its output and, with `dock`, for its tray
// icon to dock, reads its resident set at the later of the two, lets it idle for 3 s,
// reads it again and stops it.
Run measure(
    const QString& program, const QByteArray& marker, const QProcessEnvironment& environment, DockWatch* dock = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (dock) {
        dock->docked(-1); // what came before this start
        dock->reset();
    }
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Run run;
    QByteArray seen;
    while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        if (dock) {
            // The display's events and the output, each looked at every millisecond.
            pollfd display { dock->fd(), POLLIN, 0 };
            ::poll(&display, 1, 1);
            process.waitForReadyRead(0);
        } else {
            process.waitForReadyRead(100);
        }
        seen += process.readAll();
        if (run.startMs < 0 && seen.contains(marker))
            run.startMs = double(clock.nsecsElapsed()) / 1e6;
        if (dock && run.dockedMs < 0 && dock->docked(process.processId())) {
            run.dockedMs = double(clock.nsecsElapsed()) / 1e6;
            run.mainCpuMs = mainThreadCpuMs(process.processId());
        }
        if (run.startMs >= 0 && (!dock || run.dockedMs >= 0)) {
            run.startRssMb = rssMb(process.processId());
            break;
        }
    }
    if (run.startMs >= 0) {
        QThread::sleep(3); // idle: nothing asked of the program
        run.idleRssMb = rssMb(process.processId());
    } else {
        std::fprintf(
            stderr, "%s never printed \"%s\":\n%s\n", qPrintable(program), marker.constData(), seen.constData());
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds
        = qEnvironmentVariableIsSet("QUORVIK_BENCH_RUNS") ? qEnvironmentVariableIntValue("QUORVIK_BENCH_RUNS") : 7;
    const QString program = qEnvironmentVariable("QUORVIK_BENCH_PROGRAM", QStringLiteral(QUORVIK_EXECUTABLE));
    DockWatch dock;
    if (!dock.ready()) {
        std::fprintf(stderr, "no X display with a tray host\n");
        return 2;
    }
    std::vector<double> trayStart, trayDocked, helloStartRss, helloIdleRss, quorvikStart, quorvikDocked,
        quorvikStartRss, quorvikIdleRss, pairRatios, trayCpu, quorvikCpu;
    for (int i = 0; i < rounds; ++i) {
        // A fresh home each round: no settings, no history, signed out.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        // A configured backend (nothing listens there): the program's own start, without
        // the local backend's.
        environment.insert(QStringLiteral("QUORVIK_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        const auto bareTray = [&] {
            return measure(
                QStringLiteral(QUORVIK_HELLO_TRAY), "tray icon shown (tray available=true)", environment, &dock);
        };
        const auto ours = [&] { return measure(program, "Quorvik started (tray available=true)", environment, &dock); };
        // By turns: the bare icon first in even rounds, the program first in odd ones.
        Run tray;
        Run quorvik;
        if (i % 2 == 0) {
            tray = bareTray();
            quorvik = ours();
        } else {
            quorvik = ours();
            tray = bareTray();
        }
        const Run hello = measure(QStringLiteral(QUORVIK_HELLO_QUICK), "first frame", environment);
        if (tray.dockedMs < 0 || hello.startMs < 0 || quorvik.dockedMs < 0)
            return 2;
        std::printf(
            "pair %d: bare icon shown %.1f, docked %.1f ms (main thread %.1f ms on a core); quorvik shown %.1f, "
            "docked %.1f ms (main thread %.1f ms): %.2fx\n",
            i + 1, tray.startMs, tray.dockedMs, tray.mainCpuMs, quorvik.startMs, quorvik.dockedMs, quorvik.mainCpuMs,
            quorvik.dockedMs / tray.dockedMs);
        trayCpu.push_back(tray.mainCpuMs);
        quorvikCpu.push_back(quorvik.mainCpuMs);
        trayStart.push_back(tray.startMs);
        trayDocked.push_back(tray.dockedMs);
        helloStartRss.push_back(hello.startRssMb);
        helloIdleRss.push_back(hello.idleRssMb);
        quorvikStart.push_back(quorvik.startMs);
        quorvikDocked.push_back(quorvik.dockedMs);
        quorvikStartRss.push_back(quorvik.startRssMb);
        quorvikIdleRss.push_back(quorvik.idleRssMb);
        pairRatios.push_back(quorvik.dockedMs / tray.dockedMs);
    }
    const double startRatio = median(quorvikDocked) / median(trayDocked);
    const double shownRatio = median(quorvikStart) / median(trayStart);
    const double startRssRatio = median(quorvikStartRss) / median(helloStartRss);
    const double idleRssRatio = median(quorvikIdleRss) / median(helloIdleRss);
    std::printf("bare tray icon: shown %.0f ms, docked %.0f ms (%.0f-%.0f)\n", median(trayStart), median(trayDocked),
        *std::min_element(trayDocked.begin(), trayDocked.end()),
        *std::max_element(trayDocked.begin(), trayDocked.end()));
    std::printf("hello-world: RSS at first frame %.1f MB, idle %.1f MB\n", median(helloStartRss), median(helloIdleRss));
    std::printf("quorvik: shown %.0f ms, docked %.0f ms (%.0f-%.0f), RSS then %.1f MB, idle %.1f MB\n",
        median(quorvikStart), median(quorvikDocked), *std::min_element(quorvikDocked.begin(), quorvikDocked.end()),
        *std::max_element(quorvikDocked.begin(), quorvikDocked.end()), median(quorvikStartRss), median(quorvikIdleRss));
    std::printf("main thread on a core to the dock: bare icon %.1f ms, quorvik %.1f ms (%.1f-%.1f): %.2fx\n",
        median(trayCpu), median(quorvikCpu), *std::min_element(quorvikCpu.begin(), quorvikCpu.end()),
        *std::max_element(quorvikCpu.begin(), quorvikCpu.end()), median(quorvikCpu) / median(trayCpu));
    std::printf("ratios: docked start %.2fx (pairs %.2f-%.2f; budget 3x; to the own lines %.2fx), start-up RSS %.2fx "
                "(budget 3x), idle RSS %.2fx (budget 2x)\n",
        startRatio, *std::min_element(pairRatios.begin(), pairRatios.end()),
        *std::max_element(pairRatios.begin(), pairRatios.end()), shownRatio, startRssRatio, idleRssRatio);
    return startRatio <= 3 && startRssRatio <= 3 && idleRssRatio <= 2 ? 0 : 1;
}
