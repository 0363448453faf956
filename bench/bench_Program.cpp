// The program itself (the built `quorvik`), signed in against the test backend as the
// end-to-end tests run it, measured from the outside through /proc (run inside
// scripts/testenv, pinned with taskset):
//   idle       20 s signed in with the idle pill shown: the program's share of one
//              core and its wakeups a second (voluntary and involuntary context
//              switches of all its threads); goals 0.15 % and one a second.
//   recording  10 s of a capture with the pill shown over the paste target's focused
//              field, a PulseAudio pipe source speaking: the program's CPU against the
//              capture path alone (a process of its own that only captures the same
//              source with the same level pacing; goal 2×), and the indicator's
//              frames per level update (goal 1.1): the frames the program presents
//              (a stand-in for glXSwapBuffers preloaded into it counts them; only the
//              pill is on screen) against the levels the capture path publishes from
//              the same source.
//   live       dictations on the live road (the test backend taking the socket and
//              answering a partial every half second of audio), each streaming
//              SECONDS (20 by default) of the pipe source: the live-socket thread
//              (found by its name) measured from /proc while it streams, its CPU
//              (on-CPU time, and utime + stime) and wakeups per audio second, the
//              audio counted as the backend received it (a pump still behind sends up
//              to 1.2 audio seconds a second); goal 1 ms, judged on the steady stream:
//              the catch-up on the audio captured before the socket was ready (sent at
//              1.2 times real time, 5 ms for each ms it was behind, as the ready line
//              tells, and until the backend receives audio no faster than real time)
//              is waited out and printed apart. `live RUNS SECONDS`; the
//              machine's load is printed with it; QUORVIK_BENCH_PROGRAM runs another
//              build of the program.
// With no argument idle and recording run; `idle SECONDS` measures a longer stretch;
// QUORVIK_BENCH_VERBOSE=1 adds each thread's share. `--capture-only SECONDS` is the
// capture path alone, run by the recording mode as a child process.
#include "Audio/MicCaptureSession.h"
#include "Audio/MicLevelScale.h"
#include "Config/UserDefaults.h"
#include "EndToEnd/QuorvikSession.h"
#include "Linux/Audio/PulseAudioInput.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <numbers>

#include <unistd.h>

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

// What the threads of a process have used and how often they slept, so far. Threads
// that ended are left out, so a window is only compared with one of the same process.
struct ProcessUse {
    double cpuSeconds = 0;
    qint64 contextSwitches = 0;
    int threads = 0;
    QMap<QString, std::pair<double, qint64>> perThread; // by name and id: CPU, switches
};

ProcessUse processUse(qint64 pid)
{
    ProcessUse use;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        double cpu = 0;
        if (schedstat.open(QIODevice::ReadOnly))
            cpu = schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        use.cpuSeconds += cpu;
        qint64 switches = 0;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ++use.threads;
        for (const QByteArray& line : status.readAll().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray key = line.left(colon);
            if (key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches")
                switches += line.mid(colon + 1).trimmed().toLongLong();
        }
        use.contextSwitches += switches;
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        (void)comm.open(QIODevice::ReadOnly);
        use.perThread.insert(QString::fromUtf8(comm.readAll().trimmed()) + u' ' + task, { cpu, switches });
    }
    return use;
}

struct Window {
    double share = 0; // of one core
    double wakeupsPerSecond = 0;
    double seconds = 0;
};

// Measures the process over `milliseconds` of wall time, the event loop running.
Window measure(qint64 pid, int milliseconds)
{
    const ProcessUse before = processUse(pid);
    const auto start = SteadyClock::now();
    QTest::qWait(milliseconds);
    const ProcessUse after = processUse(pid);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    if (qEnvironmentVariableIsSet("QUORVIK_BENCH_VERBOSE")) {
        for (auto it = after.perThread.cbegin(); it != after.perThread.cend(); ++it) {
            const auto was = before.perThread.value(it.key());
            std::printf("  %s: %.2f ms, %lld switches\n", qPrintable(it.key()), (it->first - was.first) * 1000,
                static_cast<long long>(it->second - was.second));
        }
    }
    return { (after.cpuSeconds - before.cpuSeconds) / wall,
        double(after.contextSwitches - before.contextSwitches) / wall, wall };
}

// A quiet voice-like tone whose loudness rises and falls about once a second, so the
// level (which saturates on a loud signal, and is published only when it changes)
// moves all the time, and the indicator's bars with it.
std::vector<float> speakingTone(double seconds)
{
    std::vector<float> samples(size_t(seconds * 16000));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 16000.0;
        const double loudness = 0.004 + 0.01 * (1 + std::sin(2 * std::numbers::pi * 1.3 * t));
        samples[i] = float(
            loudness * (std::sin(2 * std::numbers::pi * 180 * t) + 0.4 * std::sin(2 * std::numbers::pi * 1100 * t)));
    }
    return samples;
}

// --- the capture path alone (the child process) ---

// Captures the default source as every recorder does (the session, its conditioning,
// a level at most every 1/30 s handed to the main thread), says "capturing" once the
// first buffers came, then after `seconds` prints the levels handed over and stops.
int captureOnly(double seconds)
{
    PulseAudioInput input;
    if (!input.isConnected() || !input.defaultDevice()) {
        std::printf("no input\n");
        return 1;
    }
    auto defaults = UserDefaults::makeTemporary();
    MicCaptureSession session(QStringLiteral("bench"), input, *defaults);
    LevelThrottle throttle(1.0s / 30);
    LevelUpdateCoalescer coalescer;
    std::atomic<qint64> frames = 0;
    qint64 levels = 0;
    float sink = 0;
    auto started = QCoro::waitFor(session.start([](const MicCaptureError&) {},
        [&](AudioPCMBuffer b) {
            frames += b.frameLength();
            if (throttle.shouldPublish() && coalescer.submit(MicLevelScale::normalized(b)))
                QMetaObject::invokeMethod(qApp, [&] {
                    sink += coalescer.takeLatest();
                    ++levels;
                });
        }));
    if (!started) {
        std::printf("no capture\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return frames > 1600; }, 10000)) {
        std::printf("no audio\n");
        return 1;
    }
    const qint64 levelsBefore = levels;
    std::printf("capturing\n");
    std::fflush(stdout);
    QTest::qWait(int(seconds * 1000));
    std::printf("levels %lld\n", static_cast<long long>(levels - levelsBefore));
    std::fflush(stdout);
    QCoro::waitFor(session.stopAfterTail(MicCaptureSession::standardTail));
    return sink >= 0 ? 0 : 1;
}

// The child above, measured from here over its capture.
struct CapturePath {
    Window window;
    double levelsPerSecond = 0;
};

std::optional<CapturePath> measureCapturePath(double seconds)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({ QStringLiteral("--capture-only"), QString::number(seconds) });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted(10000))
        return std::nullopt;
    QByteArray out;
    const auto line = [&](int timeoutMs) {
        (void)QTest::qWaitFor(
            [&] {
                out += child.readAllStandardOutput();
                return out.contains('\n') || child.state() == QProcess::NotRunning;
            },
            timeoutMs);
        const qsizetype end = out.indexOf('\n');
        const QByteArray first = end < 0 ? out : out.left(end);
        out = end < 0 ? QByteArray() : out.mid(end + 1);
        return first;
    };
    if (line(15000) != "capturing") {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    const ProcessUse before = processUse(child.processId());
    const auto start = SteadyClock::now();
    const QByteArray levels = line(int(seconds * 1000) + 15000);
    const ProcessUse after = processUse(child.processId());
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    child.waitForFinished(15000);
    if (!levels.startsWith("levels "))
        return std::nullopt;
    return CapturePath { { (after.cpuSeconds - before.cpuSeconds) / wall,
                             double(after.contextSwitches - before.contextSwitches) / wall, wall },
        levels.mid(7).toDouble() / seconds };
}

// --- the program ---

bool idle(int seconds)
{
    QuorvikSession session(QStringLiteral(QUORVIK_EXECUTABLE));
    PipeMicrophone microphone;
    if (!microphone.isReady() || !session.start()) {
        std::printf("idle: the program did not start\n");
        return false;
    }
    // Past the start's own work (the first fetches, the first frames).
    QTest::qWait(5000);
    const Window w = measure(session.pid(), seconds * 1000);
    std::printf("idle, signed in, %.1f s: %.3f %% of one core, %.2f wakeups a second (goals 0.15 %%, 1); %d threads\n",
        w.seconds, w.share * 100, w.wakeupsPerSecond, processUse(session.pid()).threads);
    std::fflush(stdout);
    return w.share <= 0.0015 && w.wakeupsPerSecond <= 1.0;
}

struct Recording {
    Window window;
    qint64 frames = 0;
};

// The frames the program presented so far, as the preloaded counter keeps them.
qint64 framesIn(const QString& counterFile)
{
    QFile file(counterFile);
    qint64 count = 0;
    if (file.open(QIODevice::ReadOnly))
        (void)file.read(reinterpret_cast<char*>(&count), sizeof count);
    return count;
}

// One capture over the paste target's field: the program measured over `seconds` of
// it, and the frames it presented meanwhile (only the pill is on screen).
std::optional<Recording> record(double seconds)
{
    QTemporaryDir dir;
    const QString counterFile = dir.filePath(QStringLiteral("frames"));
    QFile counter(counterFile);
    if (!counter.open(QIODevice::WriteOnly) || counter.write(QByteArray(8, '\0')) != 8)
        return std::nullopt;
    counter.close();
    qputenv("LD_PRELOAD", QUORVIK_FRAME_COUNTER);
    qputenv("QUORVIK_FRAME_COUNT", QFile::encodeName(counterFile));
    QuorvikSession session(QStringLiteral(QUORVIK_EXECUTABLE));
    session.backend.route("POST", QuorvikSession::transcribePath,
        ScriptedReply::json(200, unverifiedBatchAnswer(QStringLiteral("a recording of a tone"))));
    session.backend.route("POST", QuorvikSession::cleanupPath,
        ScriptedReply::json(200,
            verifiedCleanupAnswer(QStringLiteral("a recording of a tone"), QStringLiteral("A recording of a tone."))));
    PipeMicrophone microphone;
    const bool started = microphone.isReady() && session.start();
    qunsetenv("LD_PRELOAD");
    qunsetenv("QUORVIK_FRAME_COUNT");
    PasteTargetProcess target(QStringLiteral(QUORVIK_PASTE_TARGET));
    if (!started || !target.start() || !waitUntilFrontmost(target))
        return std::nullopt;
    QTest::qWait(3000);

    XTestInput input;
    input.holdKeys({ XK_Shift_L, XK_Super_L, XK_space });
    if (!session.waitForLog(QStringLiteral("Recording started"))) {
        input.releaseKeys({ XK_Shift_L, XK_Super_L, XK_space });
        return std::nullopt;
    }
    microphone.play(speakingTone(seconds + 3));
    QTest::qWait(1000); // the first buffers, the pill's change of state
    const qint64 framesBefore = framesIn(counterFile);
    const Window w = measure(session.pid(), int(seconds * 1000));
    const qint64 frames = framesIn(counterFile) - framesBefore;
    input.releaseKeys({ XK_Shift_L, XK_Super_L, XK_space });
    if (!session.waitForLog(QStringLiteral("hold released")))
        return std::nullopt;
    // The capture ends as a dictation does, in the field.
    if (!QTest::qWaitFor([&] { return target.fieldOnly() == QStringLiteral("A recording of a tone."); }, 30000))
        std::printf("recording: the dictation did not reach the field\n");
    return Recording { w, frames };
}

bool recording()
{
    constexpr double seconds = 10;
    const auto program = record(seconds);
    PipeMicrophone microphone;
    microphone.play(speakingTone(seconds + 20));
    const auto capture = measureCapturePath(seconds);
    if (!program || !capture) {
        std::printf("recording: a capture did not run (program %d, capture path %d)\n", bool(program), bool(capture));
        return false;
    }
    const double ratio = program->window.share / capture->window.share;
    const double framesPerLevel = double(program->frames) / (capture->levelsPerSecond * program->window.seconds);
    std::printf("recording %.0f s, pill shown: program %.2f %% of one core (%.1f wakeups a second), capture path "
                "alone %.2f %% (%.1f wakeups a second): %.2fx (goal 2x)\n",
        seconds, program->window.share * 100, program->window.wakeupsPerSecond, capture->window.share * 100,
        capture->window.wakeupsPerSecond, ratio);
    std::printf("recording %.0f s: %lld frames presented, %.1f levels a second: %.2f frames a level (goal 1.1)\n",
        seconds, static_cast<long long>(program->frames), capture->levelsPerSecond, framesPerLevel);
    std::fflush(stdout);
    return ratio <= 2.0 && framesPerLevel <= 1.1;
}

// --- the live road ---

// One thread of a process, read from /proc: on-CPU time (schedstat, nanoseconds),
// utime + stime (clock ticks) and context switches so far.
struct ThreadUse {
    double onCpuMs = 0;
    double statMs = 0;
    qint64 contextSwitches = 0;
};

std::optional<qint64> threadNamed(qint64 pid, const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return task.toLongLong();
    }
    return std::nullopt;
}

std::optional<ThreadUse> threadUse(qint64 pid, qint64 tid)
{
    const QString dir = QStringLiteral("/proc/%1/task/%2/").arg(pid).arg(tid);
    QFile schedstat(dir + QStringLiteral("schedstat"));
    QFile stat(dir + QStringLiteral("stat"));
    QFile status(dir + QStringLiteral("status"));
    if (!schedstat.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
        return std::nullopt;
    ThreadUse use;
    use.onCpuMs = schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
    // The fields after the name in parentheses (which may hold spaces): utime and stime
    // are the 14th and 15th of the line.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    use.statMs = (fields.value(11).toDouble() + fields.value(12).toDouble()) * tick;
    for (const QByteArray& entry : status.readAll().split('\n')) {
        const qsizetype colon = entry.indexOf(':');
        const QByteArray key = entry.left(colon);
        if (key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches")
            use.contextSwitches += entry.mid(colon + 1).trimmed().toLongLong();
    }
    return use;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// The live backend: prepared, ready, a partial every 16,000 bytes of audio (half a
// second) and a final covering exactly what was streamed at the finalize. Gives the count
// of audio bytes the current dictation streamed so far, read on this thread.
std::shared_ptr<const qint64> answerLive(TestBackend& backend, const QString& text, const QString& raw)
{
    backend.acceptLiveUpgrade();
    backend.replyToLiveType(QStringLiteral("prepare"), { QStringLiteral(R"({"type":"prepared"})") });
    backend.replyToLiveType(QStringLiteral("start"), { QStringLiteral(R"({"type":"ready"})") });
    auto streamed = std::make_shared<qint64>(0);
    backend.setLiveResponder([streamed, text, raw](const LiveFrame& frame) -> QStringList {
        const auto json
            = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };
        if (frame.binary) {
            const qint64 before = *streamed;
            *streamed += frame.data.size();
            if (before / 16000 == *streamed / 16000)
                return {};
            const int words = int(*streamed / 16000);
            QStringList partial;
            for (int i = 0; i < words; ++i)
                partial << raw.section(u' ', i % 5, i % 5);
            return { json({ { "type", "partial" }, { "text", partial.join(u' ') } }) };
        }
        if (frame.type() == QLatin1String("start"))
            *streamed = 0;
        if (frame.type() != QLatin1String("finalize"))
            return {};
        return { json(
            { { "type", "final" }, { "text", text }, { "raw", raw }, { "complete", true }, { "ai_succeeded", true },
                { "audio_bytes", frame.json().value("expected_audio_bytes").toInteger() }, { "transcript_revision", 1 },
                { "finish_reason", "stop" }, { "integrity_verified", true }, { "truncated", false } }) };
    });
    return streamed;
}

struct LiveRun {
    double seconds = 0;
    double audioSeconds = 0; // what reached the backend meanwhile
    ThreadUse used;
    double catchUpSeconds = 0;
    double catchUpMs = 0;
};

// After the backlog's own 5 N ms: the pump's last paced batch and the log line's way to us.
constexpr auto catchUpMargin = std::chrono::milliseconds(300);

// How far the capture was ahead of the socket, from the newest "live socket ready" line.
std::optional<qint64> backlogMilliseconds(const QString& log)
{
    static const QRegularExpression ready(QStringLiteral("live socket ready (\\d+) ms after record start"));
    std::optional<qint64> found;
    for (auto it = ready.globalMatch(log); it.hasNext();)
        found = it.next().captured(1).toLongLong();
    return found;
}

// Waits (10 s at most) until the audio reaching the backend grew by no more than real
// time, plus half a 125 ms batch, over the last 2 s; false when it gave up.
bool waitUntilRealTime(const qint64& streamed)
{
    constexpr auto span = std::chrono::seconds(2);
    constexpr double allowed = 2 * 32000.0 + 2000.0;
    std::deque<std::pair<SteadyClock::time_point, qint64>> seen { { SteadyClock::now(), streamed } };
    const auto giveUp = SteadyClock::now() + std::chrono::seconds(10);
    while (SteadyClock::now() < giveUp) {
        QTest::qWait(100);
        const auto now = SteadyClock::now();
        seen.emplace_back(now, streamed);
        while (seen.size() > 1 && now - seen[1].first >= span)
            seen.pop_front();
        if (now - seen.front().first >= span && double(streamed - seen.front().second) <= allowed)
            return true;
    }
    return false;
}

bool live(int runs, double seconds)
{
    const QString raw = QStringLiteral("a recording of a tone");
    const QString text = QStringLiteral("A recording of a tone.");
    // Another build's program (the one before a change, say) runs in its place when named.
    QuorvikSession session(qEnvironmentVariable("QUORVIK_BENCH_PROGRAM", QStringLiteral(QUORVIK_EXECUTABLE)));
    const std::shared_ptr<const qint64> streamed = answerLive(session.backend, text, raw);
    session.backend.route("POST", QuorvikSession::transcribePath, ScriptedReply::json(200, unverifiedBatchAnswer(raw)));
    session.backend.route(
        "POST", QuorvikSession::cleanupPath, ScriptedReply::json(200, verifiedCleanupAnswer(raw, text)));
    PipeMicrophone microphone;
    PasteTargetProcess target(QStringLiteral(QUORVIK_PASTE_TARGET));
    if (!microphone.isReady() || !session.start() || !target.start() || !waitUntilFrontmost(target)) {
        std::printf("live: the program did not start\n");
        return false;
    }
    std::vector<LiveRun> done;
    XTestInput input;
    for (int run = 0; run < runs; ++run) {
        const qsizetype from = session.logLength();
        const qsizetype fieldBefore = target.fieldOnly().size();
        input.holdKeys({ XK_Shift_L, XK_Super_L, XK_space });
        if (!session.waitForLogSince(from, QStringLiteral("Using LIVE cloud streaming dictation"))) {
            input.releaseKeys({ XK_Shift_L, XK_Super_L, XK_space });
            std::printf("live: run %d did not take the live road\n", run + 1);
            return false;
        }
        microphone.play(speakingTone(seconds + 3));
        const auto thread = threadNamed(session.pid(), "com.quorvik.liv");
        if (!session.waitForLogSince(from, QStringLiteral("live socket ready")) || !thread) {
            input.releaseKeys({ XK_Shift_L, XK_Super_L, XK_space });
            std::printf("live: run %d: no live socket\n", run + 1);
            return false;
        }
        // The audio captured before the socket was ready goes first, at 1.2 times real
        // time: a backlog of N ms is sent in 5 N ms. That catch-up is measured on its own.
        const auto readyAt = SteadyClock::now();
        const auto behind = backlogMilliseconds(session.log());
        if (!behind) {
            input.releaseKeys({ XK_Shift_L, XK_Super_L, XK_space });
            std::printf("live: run %d: the ready line gives no backlog\n", run + 1);
            return false;
        }
        const auto atReady = threadUse(session.pid(), *thread);
        const auto caughtUp = readyAt + std::chrono::milliseconds(5 * *behind) + catchUpMargin;
        QTest::qWait(int(std::max<qint64>(
            std::chrono::duration_cast<std::chrono::milliseconds>(caughtUp - SteadyClock::now()).count(), 0)));
        // The ready line does not see all of the backlog (audio the capture held before its
        // start, say): the catch-up is over once the backend receives audio no faster than
        // real time, judged over 2 s (a paced pump sends 1.2 audio seconds a second).
        if (!waitUntilRealTime(*streamed))
            std::printf("live run %d: the catch-up did not end within 10 s; the window holds part of it\n", run + 1);
        const auto before = threadUse(session.pid(), *thread);
        const qint64 streamedBefore = *streamed;
        const auto start = SteadyClock::now();
        const double catchUpWall = std::chrono::duration<double>(start - readyAt).count();
        QTest::qWait(int(seconds * 1000));
        const auto after = threadUse(session.pid(), *thread);
        const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
        // 16 kHz 16-bit mono: 32,000 bytes an audio second. A pump still catching up sends
        // up to 1.2 of them a second, so the figure is per audio second streamed, not per
        // second of the clock.
        const double audio = double(*streamed - streamedBefore) / 32000.0;
        input.releaseKeys({ XK_Shift_L, XK_Super_L, XK_space });
        if (!atReady || !before || !after) {
            std::printf("live: run %d: the live thread ended\n", run + 1);
            return false;
        }
        if (!QTest::qWaitFor([&] { return target.fieldOnly().size() > fieldBefore; }, 30000)) {
            std::printf("live: run %d: the dictation did not reach the field\n", run + 1);
            return false;
        }
        const bool liveFinal = session.log().indexOf(QStringLiteral("final_received"), from) >= 0;
        const ThreadUse used { after->onCpuMs - before->onCpuMs, after->statMs - before->statMs,
            after->contextSwitches - before->contextSwitches };
        const double catchUpMs = before->onCpuMs - atReady->onCpuMs;
        if (audio <= 0) {
            std::printf("live: run %d: no audio reached the backend\n", run + 1);
            return false;
        }
        std::printf("live run %d, %.2f s of audio streamed in %.1f s: live thread %.3f ms on CPU per audio second "
                    "(%.3f per second; utime+stime %.2f), %.1f wakeups per audio second; %s final; load %s\n",
            run + 1, audio, wall, used.onCpuMs / audio, used.onCpuMs / wall, used.statMs / audio,
            double(used.contextSwitches) / audio, liveFinal ? "live" : "batch", loadAverage().constData());
        std::printf("live run %d, catch-up of a %lld ms backlog, %.2f s from ready: live thread %.3f ms on CPU per "
                    "second, %.1f wakeups per second\n",
            run + 1, static_cast<long long>(*behind), catchUpWall, catchUpMs / catchUpWall,
            double(before->contextSwitches - atReady->contextSwitches) / catchUpWall);
        std::fflush(stdout);
        done.push_back({ wall, audio, used, catchUpWall, catchUpMs });
        microphone.waitUntilPlayed();
    }
    std::vector<double> perSecond, catchUp;
    double totalMs = 0, statMs = 0, totalSeconds = 0;
    for (const LiveRun& r : done) {
        perSecond.push_back(r.used.onCpuMs / r.audioSeconds);
        catchUp.push_back(r.catchUpMs / r.catchUpSeconds);
        totalMs += r.used.onCpuMs;
        statMs += r.used.statMs;
        totalSeconds += r.audioSeconds;
    }
    std::sort(perSecond.begin(), perSecond.end());
    std::sort(catchUp.begin(), catchUp.end());
    // The goal is the steady stream's; the catch-up is a few seconds at 1.2 times real time.
    std::printf("live, %d runs of %.0f s: live thread %.3f ms per audio second (runs %.3f-%.3f; utime+stime over all "
                "%.3f); goal 1 ms; catch-up apart %.3f-%.3f ms per second\n",
        runs, seconds, totalMs / totalSeconds, perSecond.front(), perSecond.back(), statMs / totalSeconds,
        catchUp.front(), catchUp.back());
    std::fflush(stdout);
    return perSecond.back() <= 1.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--capture-only"))
        return captureOnly(args.value(1).toDouble());
    const QString mode = args.value(0);
    bool met = true;
    if (mode.isEmpty() || mode == QLatin1String("idle"))
        met = idle(args.size() > 1 ? args.value(1).toInt() : 20) && met;
    if (mode.isEmpty() || mode == QLatin1String("recording"))
        met = recording() && met;
    if (mode == QLatin1String("live"))
        met = live(args.size() > 1 ? args.value(1).toInt() : 5, args.size() > 2 ? args.value(2).toDouble() : 20) && met;
    return met ? 0 : 1;
}
