// The live capture's costs, per audio second and per stop:
//   1. the per-buffer path on the capture queue (level, PCM16, sink, frame queue) on 10
//      and 20 ms buffers, without and with the M4A encode the capture runs there;
//   2. the live-socket thread while a capture streams in real time, beside the bare cost of
//      its ten wakes and sends a second with nothing of the program in them (a thread
//      waiting in an epoll wait, as the live loop does, and one in a blocking read);
//   3. the stop-to-final path's own overhead (finish minus its 150 ms microphone tail,
//      the backend answering at once) for 5, 60 and 180 s captures, split into flush
//      (the M4A's last frames are encoded meanwhile), boundary, round trip, validation
//      and the WAV the capture builds only when its encoder fails;
//   4. the stop of a capture whose socket was refused, to its complete recording for the
//      batch upload, for 5 and 60 s captures: the recording as M4A encoded during the
//      capture against the WAV the capture falls back on when its encoder fails, in
//      alternating rounds, with the bytes each sends.
// Captures run through a fake microphone against the local test backend, so the socket
// path is real. QUORVIK_BENCH_SHORT=1 shortens the captures of 2 and 3 for a quick look.
#include "Audio/MicCaptureSession.h"
#include "Config/UserDefaults.h"
#include "Live/LiveDictationCapture.h"
#include "Live/LiveFinalBudget.h"
#include "Live/LiveFinalEnvelope.h"
#include "Live/LiveFinalValidator.h"
#include "Live/LiveTranscriptionClient.h"
#include "LongRun.h"

#include "support/FakeAudioInput.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

double msBetween(SteadyClock::time_point a, SteadyClock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

bool shortRun()
{
    return qEnvironmentVariableIntValue("QUORVIK_BENCH_SHORT") == 1;
}

// A voice-like tone, so the gain stage and the level do real work.
std::vector<float> voice(int samples, int offset)
{
    std::vector<float> s(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const double t = (offset + i) / 16000.0;
        s[size_t(i)] = float(0.12 * std::sin(2 * M_PI * 180 * t) + 0.05 * std::sin(2 * M_PI * 1100 * t));
    }
    return s;
}

// About 2.5 words a second: the cleaned text and the provider's raw transcript.
std::pair<QString, QString> transcript(double seconds)
{
    static const QStringList words { "the", "quarterly", "report", "shows", "steady", "growth", "in", "every", "region",
        "and", "we", "expect", "the", "same", "next", "year" };
    QStringList raw;
    const int count = std::max(1, int(seconds * 2.5));
    for (int i = 0; i < count; ++i)
        raw << words[i % words.size()];
    QString cleaned = raw.join(' ');
    cleaned[0] = cleaned[0].toUpper();
    cleaned += '.';
    return { cleaned, raw.join(' ') };
}

QString finalFrame(qint64 bytes, const QString& text, const QString& raw)
{
    QJsonObject o { { "type", "final" }, { "text", text }, { "raw", raw }, { "complete", true },
        { "ai_succeeded", true }, { "audio_bytes", bytes }, { "transcript_revision", 1 }, { "finish_reason", "stop" },
        { "integrity_verified", true }, { "truncated", false } };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// What the live thread cannot do without on this machine, with nothing of the program in
// it: a thread woken through an eventfd ten times a second sends one 3208-byte write (a
// 100 ms batch and its frame header) to a loopback TCP peer read by a thread of its own.
// Its CPU per second is the kernel's part of the live thread's figure (the switch in after
// each sleep; over loopback the peer's receive and wake run inside the send); what the live
// thread costs above it is the program's own. `blockingRead` makes the thread barer still:
// it sleeps in read() on the eventfd rather than in an epoll wait, so the floor does not
// rest on the way the live loop waits. Nothing on failure.
std::optional<double> bareWakeAndSendMsPerSecond(double seconds, bool blockingRead)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::nullopt;
    const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    const int receiver = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    const int one = 1;
    ::setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int wake = ::eventfd(0, (blockingRead ? 0 : EFD_NONBLOCK) | EFD_CLOEXEC);
    if (receiver < 0 || wake < 0)
        return std::nullopt;
    std::atomic<bool> done = false;
    const auto waitOn = [](int fd, std::uint32_t events) {
        const int poller = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event entry {};
        entry.events = events;
        entry.data.fd = fd;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &entry);
        return poller;
    };
    std::thread peer([&] {
        const int poller = waitOn(receiver, EPOLLIN);
        char bytes[65536];
        epoll_event ready {};
        while (!done.load()) {
            if (::epoll_wait(poller, &ready, 1, 200) > 0)
                (void)::read(receiver, bytes, sizeof bytes);
        }
        ::close(poller);
    });
    double usedMs = 0;
    std::thread live([&] {
        const int poller = blockingRead ? -1 : waitOn(wake, EPOLLIN | EPOLLET);
        char frame[3208];
        std::memset(frame, 1, sizeof frame);
        const double before = threadCpuMs();
        epoll_event ready {};
        quint64 wakes = 0;
        while (true) {
            const bool woken = blockingRead ? ::read(wake, &wakes, sizeof wakes) == sizeof wakes
                                            : ::epoll_wait(poller, &ready, 1, -1) >= 0;
            if (!woken || done.load())
                break;
            (void)::send(sender, frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        usedMs = threadCpuMs() - before;
        if (poller >= 0)
            ::close(poller);
    });
    const auto begin = SteadyClock::now();
    const quint64 add = 1;
    for (int i = 1; i <= int(seconds * 10); ++i) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(100 * i));
        (void)::write(wake, &add, sizeof add);
    }
    done = true;
    (void)::write(wake, &add, sizeof add);
    live.join();
    peer.join();
    for (int fd : { sender, receiver, wake })
        ::close(fd);
    return usedMs / seconds;
}

DictationProcessingPolicy cleanupOnly()
{
    DictationProcessingPolicy policy;
    policy.cleanupRequested = true;
    return policy;
}

template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The capture as it runs when its encoder fails: the WAV of its PCM, the road before the
// M4A encode.
LiveDictationCapture::Options wavOnly()
{
    LiveDictationCapture::Options options;
    options.openEncoder = [] {
        return tl::expected<M4ASink::Encoder, AudioRecorderError>(
            tl::unexpected(AudioRecorderError::fileFailed(QStringLiteral("WAV only"))));
    };
    return options;
}

} // namespace

class bench_LiveCapture : public QObject {
    Q_OBJECT

    FakeAudioInput input;
    std::unique_ptr<UserDefaults> defaults;
    FakeTokenSource tokens;

    void setUpMicrophone()
    {
        defaults = UserDefaults::makeTemporary();
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Bench Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
    }

    // Pushes audio at `rate` times real time until `seconds` of it have gone, in buffers
    // of `bufferMs`, keeping the event loop running.
    void stream(double seconds, double rate, int bufferMs = 10)
    {
        const int total = int(std::lround(seconds * 1000 / bufferMs));
        const int samples = 16 * bufferMs;
        int pushed = 0;
        const auto begin = SteadyClock::now();
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QEventLoop loop;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const double due = msBetween(begin, SteadyClock::now()) / bufferMs * rate;
            while (pushed < total && pushed < int(due)) {
                input.lastStream()->pushSamples(voice(samples, pushed * samples));
                ++pushed;
            }
            if (pushed >= total)
                loop.quit();
        });
        timer.start();
        loop.exec();
    }

private slots:
    void initTestCase() { setUpMicrophone(); }

    // 1. The buffer callback's own work on the capture queue: throttled level, PCM16,
    // the sink, the queue. 180 s of audio into one reserved sink, as one long capture.
    void perBufferPath_data()
    {
        QTest::addColumn<int>("bufferMs");
        QTest::addColumn<bool>("encode");
        QTest::newRow("10 ms buffers") << 10 << false;
        QTest::newRow("20 ms buffers") << 20 << false;
        QTest::newRow("10 ms buffers, M4A encode") << 10 << true;
        QTest::newRow("20 ms buffers, M4A encode") << 20 << true;
    }
    void perBufferPath()
    {
        QFETCH(int, bufferMs);
        QFETCH(bool, encode);
        const int samples = 16 * bufferMs;
        const int perSecond = 1000 / bufferMs;
        std::vector<AudioPCMBuffer> second;
        for (int b = 0; b < perSecond; ++b)
            second.push_back(AudioPCMBuffer { 16000.0, { voice(samples, b * samples) } });

        const int seconds = 180;
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            auto sink = std::make_shared<PCMSink>();
            sink->reserve(PCMSink::captureCapBytes);
            auto coalescer = std::make_shared<LevelUpdateCoalescer>();
            LiveDictationCapture::BufferRoute route { std::make_shared<LevelThrottle>(1.0s / 30), coalescer, sink,
                nullptr, [coalescer] {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [coalescer] { (void)coalescer->takeLatest(); },
                        Qt::QueuedConnection);
                } };
            if (encode) {
                auto encoder = M4ASink::openInMemory();
                QVERIFY(encoder);
                route.m4a = std::make_shared<M4ASink>(std::move(*encoder));
            }
            double cpu = 0;
            for (int s = 0; s < seconds; ++s) {
                route.queue = std::make_shared<LiveFrameQueue>(); // the pump keeps it short
                const double before = threadCpuMs();
                for (const AudioPCMBuffer& buffer : second)
                    LiveDictationCapture::route(buffer, route);
                cpu += threadCpuMs() - before;
                QCoreApplication::processEvents();
            }
            QVERIFY(sink->drain().size() == qsizetype(seconds) * 32000);
            if (route.m4a)
                QVERIFY(route.m4a->finish(0));
            best = std::min(best, cpu / seconds);
        }
        if (!encode) {
            qInfo("FIGURE per-buffer path, %d ms buffers: %.4f ms CPU per audio second (%.4f %%; goal <= 1 ms, 0.1 %%)",
                bufferMs, best, best / 10.0);
            QVERIFY(best <= 1.0);
            return;
        }
        // The encode is the batch recorder's own work on its capture queue, so its cost is
        // that of recording at all; its budget is 1 % of a core.
        qInfo("FIGURE per-buffer path with the M4A encode, %d ms buffers: %.3f ms CPU per audio second (%.2f %%; "
              "budget <= 10 ms, 1 %%)",
            bufferMs, best, best / 10.0);
        QVERIFY(best <= 10.0);
    }

    // 2. The live-socket thread (pump and client) while a capture streams in real time.
    void liveThreadWhileStreaming_data()
    {
        QTest::addColumn<int>("bufferMs");
        QTest::newRow("10 ms buffers") << 10;
        QTest::newRow("20 ms buffers") << 20;
    }
    void liveThreadWhileStreaming()
    {
        QFETCH(int, bufferMs);
        const double seconds = shortRun() ? 5 : 30;
        TestBackend backend;
        backend.replyToLiveType("prepare", { R"({"type":"prepared"})" });
        backend.replyToLiveType("start", { R"({"type":"ready"})" });
        auto session = std::make_shared<MicCaptureSession>("bench", input, *defaults);
        auto capture = LiveDictationCapture::create(backend.liveURL(), tokens, nullptr);
        LogCapture log("live-capture");
        const auto started = await(capture->start(session, std::nullopt, cleanupOnly(), std::nullopt, {}));
        QVERIFY(started);
        QVERIFY(QTest::qWaitFor([&] { return !log.matching("live socket ready").isEmpty(); }, 10000));
        auto liveQueue = LiveTranscriptionClient::sharedQueue();
        double cpuBefore = 0;
        liveQueue->sync([&] { cpuBefore = threadCpuMs(); });
        stream(seconds, 1.0, bufferMs);
        double cpuAfter = 0;
        liveQueue->sync([&] { cpuAfter = threadCpuMs(); });
        const double perSecond = (cpuAfter - cpuBefore) / seconds;
        // The goal is 1 ms; on a virtual machine the wakes and sends alone (bareWakeAndSend)
        // can cost about that, so the bench fails only at twice the goal, a regression.
        qInfo("FIGURE live-socket thread while streaming %.0f s in %d ms buffers: %.3f ms CPU per audio second "
              "(goal <= 1 ms: %s; fails above 2 ms)",
            seconds, bufferMs, perSecond, perSecond <= 1.0 ? "met" : "not met");
        (void)await(capture->finish(0));
        QVERIFY(perSecond <= 2.0);
    }

    // 2b. The same thread's floor on this machine, for reading the figure above.
    void bareWakeAndSend_data()
    {
        QTest::addColumn<bool>("blockingRead");
        QTest::newRow("epoll wait") << false;
        QTest::newRow("blocking read") << true;
    }
    void bareWakeAndSend()
    {
        QFETCH(bool, blockingRead);
        const double seconds = shortRun() ? 5 : 30;
        const std::optional<double> perSecond = bareWakeAndSendMsPerSecond(seconds, blockingRead);
        QVERIFY(perSecond);
        qInfo("FIGURE bare wake and send (%s), 10 a second to a loopback peer, %.0f s: %.3f ms CPU per second (the "
              "kernel's part of the live-socket thread's figure; no goal)",
            blockingRead ? "a blocking read" : "an epoll wait", seconds, *perSecond);
    }

    // 3. From finish to the result, minus the microphone tail, with the backend
    // answering the finalize at once.
    void stopToFinalOverhead_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("m4a");
        QTest::newRow("5 s, WAV only") << 5 << false;
        QTest::newRow("5 s") << 5 << true;
        QTest::newRow("60 s, WAV only") << 60 << false;
        QTest::newRow("60 s") << 60 << true;
        QTest::newRow("180 s") << 180 << true;
    }
    void stopToFinalOverhead()
    {
        QFETCH(int, seconds);
        QFETCH(bool, m4a);
        if (shortRun() && seconds > 5)
            QSKIP("QUORVIK_BENCH_SHORT");
        const auto [text, raw] = transcript(seconds);
        TestBackend backend;
        backend.replyToLiveType("prepare", { R"({"type":"prepared"})" });
        backend.replyToLiveType("start", { R"({"type":"ready"})" });
        SteadyClock::time_point boundaryAt, finalizeAt;
        backend.setLiveResponder([&, text = text, raw = raw](const LiveFrame& frame) -> QStringList {
            if (frame.binary && frame.data.size() == 19200 && frame.data.count('\0') == 19200)
                boundaryAt = SteadyClock::now();
            if (frame.type() != "finalize")
                return {};
            finalizeAt = SteadyClock::now();
            return { finalFrame(qint64(frame.json().value("expected_audio_bytes").toDouble()), text, raw) };
        });
        auto session = std::make_shared<MicCaptureSession>("bench", input, *defaults);
        auto capture = LiveDictationCapture::create(
            backend.liveURL(), tokens, nullptr, m4a ? LiveDictationCapture::Options {} : wavOnly());
        LogCapture log("live-capture");
        LogCapture audioLog("audio-device");
        QVERIFY(await(capture->start(session, std::nullopt, cleanupOnly(), std::nullopt, {})));
        QVERIFY(QTest::qWaitFor([&] { return !log.matching("live socket ready").isEmpty(); }, 10000));
        // A little under the pump's 1.2 times real time, so it keeps up as it would with
        // a live microphone and only the last batch waits at the stop.
        stream(seconds, 1.15);

        const qint64 budget = LiveFinalBudget::milliseconds(qint64(seconds) * 1000);
        const auto stopAt = SteadyClock::now();
        const LiveDictationCapture::Result result = await(capture->finish(budget));
        const auto doneAt = SteadyClock::now();
        QVERIFY(result.text);

        // The tail as the session measured it (its sleep and the queued deliveries).
        double tailMs = 150;
        const QStringList tailLines = audioLog.matching("capture stopped after");
        if (!tailLines.isEmpty()) {
            const auto m = QRegularExpression("after (\\d+) ms tail \\(drain (\\d+) ms\\)").match(tailLines.last());
            if (m.hasMatch())
                tailMs = m.captured(1).toDouble() + m.captured(2).toDouble();
        }
        const double total = msBetween(stopAt, doneAt);
        const double overhead = total - 150.0;

        // Validation and the WAV, measured on their own with the same sizes.
        const qint64 pcmBytes = qint64(seconds) * 32000;
        LiveFinalEnvelope envelope;
        envelope.type = "final";
        envelope.text = text;
        envelope.raw = raw;
        envelope.complete = true;
        envelope.ai_succeeded = true;
        envelope.audio_bytes = pcmBytes + 19200;
        envelope.transcript_revision = 1;
        envelope.finish_reason = QStringLiteral("stop");
        envelope.integrity_verified = true;
        envelope.truncated = false;
        const QByteArray pcm(pcmBytes, '\x01');
        std::vector<double> validations, wavs;
        for (int run = 0; run < 9; ++run) {
            const auto v0 = SteadyClock::now();
            QVERIFY(LiveFinalValidator::validate(envelope, pcmBytes + 19200, true, {}, {}, 1));
            validations.push_back(msBetween(v0, SteadyClock::now()));
            const auto w0 = SteadyClock::now();
            const QByteArray wav = LiveDictationCapture::wav(pcm);
            wavs.push_back(msBetween(w0, SteadyClock::now()));
            QVERIFY(wav.size() == 44 + pcmBytes + 19200);
        }
        std::sort(validations.begin(), validations.end());
        std::sort(wavs.begin(), wavs.end());
        const double validationMs = validations[validations.size() / 2];
        const double wavMs = wavs[wavs.size() / 2];

        const double flushMs = msBetween(stopAt, boundaryAt) - tailMs;
        const double boundaryMs = msBetween(boundaryAt, finalizeAt);
        const double roundTripMs = msBetween(finalizeAt, doneAt) - validationMs - (m4a ? 0.0 : wavMs);
        QCOMPARE(result.recording->startsWith("RIFF"), !m4a);
        qInfo("FIGURE stop-to-final, %d s capture%s (budget %lld ms): overhead %.1f ms (%.2f %% of the budget); "
              "tail %.1f ms; flush %.1f, boundary %.1f, round trip %.1f, validation %.1f, WAV %.1f ms",
            seconds, m4a ? " as M4A" : ", WAV only", qlonglong(budget), overhead, overhead / double(budget) * 100.0,
            tailMs, flushMs, boundaryMs, roundTripMs, validationMs, wavMs);
        if (seconds == 60)
            QVERIFY(overhead <= 25.0);
        if (seconds == 180)
            QVERIFY(overhead <= 50.0);
    }

    // 4. From finish to the complete recording, minus the microphone tail and the
    // deliveries it drains, with the live upgrade refused: the batch fallback's own stop.
    void stopToFallback_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::newRow("5 s") << 5;
        QTest::newRow("60 s") << 60;
    }
    void stopToFallback()
    {
        QFETCH(int, seconds);
        const int rounds = shortRun() ? 2 : 5;
        TestBackend backend;
        backend.refuseLiveUpgrade(503, QByteArray("{\"error\":\"live transcription unavailable\"}"));
        std::vector<double> stops[2], starts[2];
        qsizetype sent[2] = { 0, 0 };
        for (int round = 0; round < 2 * rounds; ++round) {
            const bool m4a = round % 2 == 1;
            const LiveDictationCapture::Options options = m4a ? LiveDictationCapture::Options {} : wavOnly();
            auto session = std::make_shared<MicCaptureSession>("bench", input, *defaults);
            auto capture = LiveDictationCapture::create(backend.liveURL(), tokens, nullptr, options);
            LogCapture log("live-capture");
            LogCapture audioLog("audio-device");
            const auto startAt = SteadyClock::now();
            QVERIFY(await(capture->start(session, std::nullopt, cleanupOnly(), std::nullopt, {})));
            starts[m4a].push_back(msBetween(startAt, SteadyClock::now()));
            QVERIFY(QTest::qWaitFor([&] { return !log.matching("Live socket failed to connect").isEmpty(); }, 10000));
            // Faster than real time: nothing waits on a socket.
            stream(seconds, 10.0);

            const auto stopAt = SteadyClock::now();
            const LiveDictationCapture::Result result
                = await(capture->finish(LiveFinalBudget::milliseconds(seconds * 1000)));
            const double total = msBetween(stopAt, SteadyClock::now());
            QVERIFY(!result.text && result.fallbackAudio);
            double tailMs = 150;
            const QStringList tailLines = audioLog.matching("capture stopped after");
            if (!tailLines.isEmpty()) {
                const auto m = QRegularExpression("after (\\d+) ms tail \\(drain (\\d+) ms\\)").match(tailLines.last());
                if (m.hasMatch())
                    tailMs = m.captured(1).toDouble() + m.captured(2).toDouble();
            }
            stops[m4a].push_back(total - tailMs);
            sent[m4a] = result.fallbackAudio->size();
            QCOMPARE(result.fallbackAudio->startsWith("RIFF"), !m4a);
        }
        for (auto* v : { &stops[0], &stops[1], &starts[0], &starts[1] })
            std::sort(v->begin(), v->end());
        const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
        qInfo("FIGURE stop to the batch upload's audio, %d s capture, %d rounds each: WAV %.1f ms (%.1f-%.1f), "
              "M4A %.1f ms (%.1f-%.1f); bytes WAV %lld, M4A %lld (%.1f %%)",
            seconds, rounds, median(stops[0]), stops[0].front(), stops[0].back(), median(stops[1]), stops[1].front(),
            stops[1].back(), qlonglong(sent[0]), qlonglong(sent[1]), 100.0 * double(sent[1]) / double(sent[0]));
        // Opening the encoder is part of the start, before the microphone runs.
        qInfo("FIGURE start of that capture: WAV %.1f ms (%.1f-%.1f), M4A %.1f ms (%.1f-%.1f)", median(starts[0]),
            starts[0].front(), starts[0].back(), median(starts[1]), starts[1].front(), starts[1].back());
        QCOMPARE(sent[0], qsizetype(44 + seconds * 32000 + 19200));
        QVERIFY(sent[1] < sent[0] / 4);
        // The stop may grow by no more than a few milliseconds for the smaller form.
        QVERIFY(median(stops[1]) <= median(stops[0]) + 5.0);
    }
};

int main(int argc, char** argv)
{
    // A whole run streams about six minutes of audio in real time.
    quorvik::bench::allowTheWholeRun(std::chrono::minutes(20));
    QCoreApplication app(argc, argv);
    bench_LiveCapture bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_LiveCapture.moc"
