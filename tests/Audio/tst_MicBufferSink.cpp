/*
 * Feeds hand-built capture buffers to a sink and checks which way each one leaves it: as a
 * gain-corrected copy to the buffer handler, as a text to the failure handler, or without a trace.
 * The gain function is first tested alone, so that later slots can rely on its numbers. Recorder
 * supplies both handlers and keeps what they receive, while LogCapture reads the log. A call to
 * begin() opens a generation, deliver() works within it, and end() closes it. Several slots call
 * begin() twice to show that the once-only log lines are counted per generation.
 */
#include "Audio/MicBufferSink.h"
#include "Audio/MicCaptureSignalConditioning.h"
#include "support/FakeAudioInput.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace MicBufferSinkTests {

using namespace quorvik;
using quorvik::test::canonicalBuffer;
using quorvik::test::LogCapture;

namespace {
// A square-ish wave: half the samples at +peak, half at -peak (RMS = peak).
std::vector<float> wave(float peak, int frames = 320)
{
    std::vector<float> s(static_cast<size_t>(frames));
    // Even indices are positive and odd ones negative, so sample 0 is +peak and sample 1 is -peak.
    // deliversConditionedCopy relies on that order.
    for (int i = 0; i < frames; ++i)
        s[size_t(i)] = (i % 2 ? -peak : peak);
    return s;
}

// Builds a buffer of zero bytes, so only its format and length can decide the outcome. The default
// of 64 bytes is a whole number of frames for the layouts used here, such as 8 frames of 8-byte
// stereo or 16 of 4-byte mono, which keeps the length from being the reason for a refusal.
CapturedAudioBuffer withFormat(AudioStreamDescription d, qsizetype bytes = 64)
{
    CapturedAudioBuffer b;
    b.format = d;
    b.data = QByteArray(bytes, '\0');
    return b;
}

// The handlers capture this, so a Recorder must stay where it is once begin() has been called.
struct Recorder {
    MicBufferSink sink;
    Logger log { QStringLiteral("audio-device") };
    std::vector<AudioPCMBuffer> buffers;
    QStringList failures;

    // Calling it again opens a new generation on the same sink. Buffers and failures from the
    // earlier one are kept, so counts add up across both.
    void begin()
    {
        sink.begin([this](AudioPCMBuffer b) { buffers.push_back(std::move(b)); },
            [this](const QString& m) { failures.append(m); }, &log, QStringLiteral("test"));
    }
};
} // namespace

class tst_MicBufferSink : public QObject {
    Q_OBJECT
private slots:
    void conditioning_data()
    {
        QTest::addColumn<std::vector<float>>("samples");
        QTest::addColumn<float>("gain");
        // One sample of 0.06 among 1000 gives an RMS of sqrt(0.0036 / 1000), about 0.0019. By its
        // peak alone it would get the full fourfold boost, so a gain of 1 shows that the overall
        // level is judged as well.
        std::vector<float> quietButSpiky(1000, 0.0f);
        quietButSpiky[0] = 0.06f; // RMS about 0.0019
        std::vector<float> withNaN = wave(0.3f);
        // Without this sample the wave would get a gain of 3. One NaN is enough to leave the whole
        // buffer unscaled.
        withNaN[5] = NAN;
        // The gain aims for a peak of 0.9: 0.9 / 0.3 = 3, and 0.9 / 1.0 = 0.9 for the loud wave.
        // For a peak of 0.1 the quotient is 9, which the limit cuts to 4.
        QTest::newRow("peak 0.3 lifted to 0.9") << wave(0.3f) << 3.0f;
        QTest::newRow("peak 0.1 boosted at most fourfold") << wave(0.1f) << 4.0f;
        QTest::newRow("peak 1.0 attenuated") << wave(1.0f) << 0.9f;
        QTest::newRow("near-silence left alone") << quietButSpiky << 1.0f;
        QTest::newRow("non-finite sample") << withNaN << 1.0f;
        QTest::newRow("empty") << std::vector<float> {} << 1.0f;
        // These two rows bracket the smallest change worth applying: a correction of 0.005 is
        // made, one of 0.0005 is not.
        QTest::newRow("gain 1.005 applied") << wave(0.9f / 1.005f) << 1.005f;
        QTest::newRow("gain 1.0005 skipped") << wave(0.9f / 1.0005f) << 1.0f;
    }
    void conditioning()
    {
        QFETCH(std::vector<float>, samples);
        QFETCH(float, gain);
        // apply() scales the vector in place and returns the factor it used, so the input has to
        // be copied first.
        const std::vector<float> before = samples;
        const float applied = MicCaptureSignalConditioning::apply(samples);
        // The tolerance must stay below 0.0005, or the skipped gain of 1.0005 could not be told
        // from 1.
        QVERIFY2(std::fabs(applied - gain) < 1e-4, qPrintable(QString::number(applied, 'f', 6)));
        for (size_t i = 0; i < samples.size(); ++i) {
            // The NaN itself is left out, but its finite neighbours are still checked and must
            // come through unchanged.
            if (std::isfinite(before[i]))
                QCOMPARE(samples[i], before[i] * applied);
        }
    }

    void refusals_data()
    {
        QTest::addColumn<CapturedAudioBuffer>("buffer");
        QTest::addColumn<QString>("failure");
        // Each of these four buffers starts out acceptable and loses one thing, so the expected
        // text can come from that fault alone.
        CapturedAudioBuffer invalid = canonicalBuffer(wave(0.5f));
        invalid.valid = false;
        CapturedAudioBuffer notReady = canonicalBuffer(wave(0.5f));
        notReady.dataReady = false;
        CapturedAudioBuffer noFormat = canonicalBuffer(wave(0.5f));
        noFormat.format.reset();
        CapturedAudioBuffer noData = canonicalBuffer(wave(0.5f));
        noData.data.reset();
        // Rate and channel count stay as wanted and only the sample type differs. The sink must
        // refuse such data rather than convert it.
        AudioStreamDescription int16 = AudioStreamDescription::float32Mono();
        int16.formatFlags = 0;
        int16.bitsPerChannel = 16;
        int16.bytesPerFrame = 2;
        QTest::newRow("invalid") << invalid << "sample data was invalid or not ready";
        QTest::newRow("not ready") << notReady << "sample data was invalid or not ready";
        QTest::newRow("no format") << noFormat << "missing audio format description";
        // A stereo frame holds two 32-bit samples, hence 8 bytes per frame with 2 channels.
        QTest::newRow("48 kHz stereo") << withFormat({ 48000, AudioStreamDescription::linearPCM, 1, 8, 2, 32 })
                                       << "unexpected PCM format";
        QTest::newRow("16-bit integers, never converted") << withFormat(int16) << "unexpected PCM format";
        QTest::newRow("not linear PCM") << withFormat({ 16000, 0x61616320, 1, 4, 1, 32 }) << "unexpected PCM format";
        QTest::newRow("no data") << noData << "missing sample data";
        // Six bytes make one and a half 4-byte samples, so the length cannot be split into whole
        // frames.
        QTest::newRow("6 bytes") << withFormat(AudioStreamDescription::float32Mono(), 6) << "invalid PCM byte count 6";
        // An empty text in this table means that no failure is expected. The buffer is dropped
        // without calling either handler.
        QTest::newRow("0 bytes: silently nothing") << withFormat(AudioStreamDescription::float32Mono(), 0) << "";
    }
    void refusals()
    {
        QFETCH(CapturedAudioBuffer, buffer);
        QFETCH(QString, failure);
        Recorder r;
        r.begin();
        r.sink.deliver(buffer);
        // Comparing the whole list also catches a failure that is reported twice for one buffer.
        QCOMPARE(r.failures, failure.isEmpty() ? QStringList {} : QStringList { failure });
        QVERIFY(r.buffers.empty());
    }

    void deliversConditionedCopy()
    {
        Recorder r;
        r.begin();
        const std::vector<float> samples = wave(0.3f, 160);
        r.sink.deliver(canonicalBuffer(samples));
        QCOMPARE(r.buffers.size(), size_t(1));
        const AudioPCMBuffer& b = r.buffers.front();
        QCOMPARE(b.sampleRate, 16000.0);
        QCOMPARE(b.channelCount(), 1);
        QCOMPARE(b.frameLength(), qsizetype(160));
        // A peak of 0.3 gets a gain of 3, so the first two samples arrive as about 0.9 and -0.9.
        QCOMPARE(b.channels[0][0], 0.3f * 3.0f);
        QCOMPARE(b.channels[0][1], -0.3f * 3.0f);
    }

    void formatMismatchLoggedOncePerGeneration()
    {
        LogCapture logs(QStringLiteral("audio-device"));
        Recorder r;
        r.begin();
        const CapturedAudioBuffer stereo = withFormat({ 48000, AudioStreamDescription::linearPCM, 1, 8, 2, 32 });
        r.sink.deliver(stereo);
        r.sink.deliver(stereo);
        // The failure handler hears of every refused buffer. Only the log line is limited to one
        // per generation.
        QCOMPARE(r.failures.size(), 2);
        const QStringList once = logs.matching(QStringLiteral("capture format mismatch"));
        QCOMPARE(once.size(), 1);
        QCOMPARE(once.front(),
            QStringLiteral("[test] capture format mismatch — requested 16000 Hz mono float32, hardware "
                           "delivered 48000 Hz 2 ch 32-bit float format=1819304813. Audio will be unusable."));
        // A new generation may log the mismatch again, which brings the total to two.
        r.begin();
        r.sink.deliver(stereo);
        QCOMPARE(logs.matching(QStringLiteral("capture format mismatch")).size(), 2);
    }

    // A rate that is no number is logged as 0 Hz.
    void rateThatIsNoNumberLogsZero_data()
    {
        // In C++, converting NaN or infinity to an integer type is undefined, so such rates need a
        // path of their own before they are printed as whole hertz.
        QTest::addColumn<double>("rate");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    }
    void rateThatIsNoNumberLogsZero()
    {
        QFETCH(double, rate);
        LogCapture logs(QStringLiteral("audio-device"));
        Recorder r;
        r.begin();
        r.sink.deliver(withFormat({ rate, AudioStreamDescription::linearPCM, 1, 4, 1, 32 }));
        const QStringList lines = logs.matching(QStringLiteral("capture format mismatch"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.front().contains(QStringLiteral("delivered 0 Hz 1 ch")), qPrintable(lines.front()));
    }

    // The log line belongs to the first buffer of a generation. Once that one has matched, a later
    // mismatch is still reported as a failure but no longer logged.
    void mismatchAfterGoodFirstBufferIsNotLogged()
    {
        LogCapture logs(QStringLiteral("audio-device"));
        Recorder r;
        r.begin();
        r.sink.deliver(canonicalBuffer(wave(0.9f)));
        r.sink.deliver(withFormat({ 44100, AudioStreamDescription::linearPCM, 1, 4, 1, 32 }));
        QCOMPARE(r.failures, QStringList { QStringLiteral("unexpected PCM format") });
        QVERIFY(logs.matching(QStringLiteral("capture format mismatch")).isEmpty());
    }

    void compensationLoggedOncePerGeneration()
    {
        LogCapture logs(QStringLiteral("audio-device"));
        Recorder r;
        r.begin();
        r.sink.deliver(canonicalBuffer(wave(0.9f / 1.005f))); // applied, too small to mention
        QVERIFY(logs.matching(QStringLiteral("compensation")).isEmpty());
        r.sink.deliver(canonicalBuffer(wave(0.3f)));
        // This buffer is doubled, since 0.9 / 0.45 = 2, but the line for this generation has
        // already been written with 3.000000x. The earlier gain of 1.005 did not use it up.
        r.sink.deliver(canonicalBuffer(wave(0.45f)));
        QCOMPARE(logs.matching(QStringLiteral("compensation")),
            QStringList { QStringLiteral("[test] microphone signal compensation applied (3.000000x)") });
        r.begin();
        r.sink.deliver(canonicalBuffer(wave(0.45f)));
        QCOMPARE(logs.matching(QStringLiteral("compensation")).size(), 2);
    }

    // After end() neither a good buffer nor a refused one may reach the handlers, so both kinds
    // are tried.
    void endSilencesEverything()
    {
        Recorder r;
        r.begin();
        r.sink.end();
        r.sink.deliver(canonicalBuffer(wave(0.5f)));
        r.sink.deliver(withFormat({ 48000, AudioStreamDescription::linearPCM, 1, 8, 2, 32 }));
        QVERIFY(r.buffers.empty());
        QVERIFY(r.failures.isEmpty());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_MicBufferSink)

} // namespace MicBufferSinkTests

#include "tst_MicBufferSink.moc"
