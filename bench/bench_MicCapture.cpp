// The per-buffer work of every capture: the sink's checks, copy and gain stage, then
// the level pacing that owners run on the capture queue. Also measures the process's
// CPU share during a real capture when an audio server is reachable.
#include "Audio/MicBufferSink.h"
#include "Audio/MicCaptureSession.h"
#include "Audio/MicLevelScale.h"
#include "Config/UserDefaults.h"
#include "Linux/Audio/PulseAudioInput.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTest>

#include <chrono>
#include <cmath>
#include <unistd.h>

using namespace quorvik;
using namespace std::chrono_literals;

namespace {
// One second of 16 kHz audio in 20 ms blocks: a quiet voice-like tone that the gain
// stage lifts, as a weak microphone would need.
std::vector<CapturedAudioBuffer> oneSecond()
{
    std::vector<CapturedAudioBuffer> blocks;
    for (int b = 0; b < 50; ++b) {
        std::vector<float> s(320);
        for (int i = 0; i < 320; ++i) {
            const double t = (b * 320 + i) / 16000.0;
            s[size_t(i)] = float(0.12 * std::sin(2 * M_PI * 180 * t) + 0.05 * std::sin(2 * M_PI * 1100 * t));
        }
        CapturedAudioBuffer c;
        c.format = AudioStreamDescription::float32Mono();
        c.data = QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size() * 4));
        blocks.push_back(std::move(c));
    }
    return blocks;
}

double processCpuSeconds()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}
} // namespace

class bench_MicCapture : public QObject {
    Q_OBJECT
private slots:
    void conditioningAndPacingPerSecondOfAudio()
    {
        const std::vector<CapturedAudioBuffer> blocks = oneSecond();
        MicBufferSink sink;
        LevelThrottle throttle(1.0s / 30);
        LevelUpdateCoalescer coalescer;
        float delivered = 0;
        sink.begin(
            [&](AudioPCMBuffer b) {
                if (throttle.shouldPublish() && coalescer.submit(MicLevelScale::normalized(b)))
                    delivered += coalescer.takeLatest();
            },
            [](const QString&) {}, nullptr, QStringLiteral("bench"));
        QBENCHMARK
        {
            for (const CapturedAudioBuffer& b : blocks)
                sink.deliver(b);
        }
        QVERIFY(delivered >= 0);
    }

    void captureCpuShareWhileRecording()
    {
        PulseAudioInput input;
        if (!input.isConnected() || !input.defaultDevice())
            QSKIP("no audio server with an input here");
        auto defaults = UserDefaults::makeTemporary();
        MicCaptureSession session(QStringLiteral("bench"), input, *defaults);
        LevelThrottle throttle(1.0s / 30);
        LevelUpdateCoalescer coalescer;
        std::atomic<qint64> frames = 0;
        auto started = QCoro::waitFor(session.start([](const MicCaptureError&) {},
            [&](AudioPCMBuffer b) {
                frames += b.frameLength();
                if (throttle.shouldPublish() && coalescer.submit(MicLevelScale::normalized(b)))
                    QMetaObject::invokeMethod(qApp, [&] { coalescer.takeLatest(); });
            }));
        QVERIFY(started.has_value());
        QTest::qWait(500); // past the start
        const double cpu0 = processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        const qint64 frames0 = frames;
        QTest::qWait(5000);
        const double cpu = processCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const qint64 captured = frames - frames0;
        QCoro::waitFor(session.stopAfterTail(MicCaptureSession::standardTail));
        qInfo("capture: %.1f s of audio in %.1f s, process CPU %.2f %% of one core", double(captured) / 16000.0, wall,
            100.0 * cpu / wall);
        QVERIFY(captured > 0);
    }
};

QTEST_GUILESS_MAIN(bench_MicCapture)
#include "bench_MicCapture.moc"
