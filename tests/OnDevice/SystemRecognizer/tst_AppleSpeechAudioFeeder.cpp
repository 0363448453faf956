/*
 * Checks the feeder that takes microphone buffers and sends them two ways: converted chunks into a
 * stream for the recogniser, and a 16-bit copy kept until it is drained. The tests append small
 * generated buffers, then empty both sides with takeQueued and drainRetainedPCM and compare them.
 * The two sides part on purpose in some cases: after finish, or when a conversion fails, the
 * stream gets nothing while the copy still grows. A count of voiced samples is kept alongside.
 */
#include "OnDevice/SystemRecognizer/AppleSpeechAudioFeeder.h"

#include "support/TestEntry.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

namespace AppleSpeechAudioFeederTests {

using namespace quorvik;

namespace {

const SpeechAudioFormat microphone = SpeechAudioFormat::microphone();
const SpeechAudioFormat int16At16k { SpeechAudioFormat::Sample::int16, 16000.0 };
const SpeechAudioFormat floatAt48k { SpeechAudioFormat::Sample::float32, 48000.0 };

// Makes a mono buffer. The rate is a label and nothing is resampled, so a test can claim a rate
// that does not fit the feeder.
AudioPCMBuffer buffer(std::vector<float> samples, double rate = 16000.0)
{
    AudioPCMBuffer b;
    b.sampleRate = rate;
    b.channels.push_back(std::move(samples));
    return b;
}

// A 440 Hz tone computed for 16 kHz; 1600 frames are 0.1 s, or 44 whole cycles.
AudioPCMBuffer sine(qsizetype frames, float amplitude)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        s[size_t(i)] = amplitude * float(std::sin(2 * M_PI * 440.0 * double(i) / 16000.0));
    return buffer(std::move(s));
}

// Decodes byte pairs as little-endian whatever the host's byte order. An odd last byte would be
// dropped.
QList<qint16> int16s(const QByteArray& bytes)
{
    QList<qint16> values;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        values.append(qFromLittleEndian<qint16>(bytes.constData() + i));
    return values;
}

} // namespace

class tst_AppleSpeechAudioFeeder : public QObject {
    Q_OBJECT
private slots:
    // The recogniser takes the microphone's own format: each buffer is passed on as an
    // independent copy.
    void equalFormatsPassCopies()
    {
        AppleSpeechAudioFeeder feeder(microphone, microphone);
        QVERIFY(!feeder.hasConverter());
        AudioPCMBuffer b = buffer({ 0.1f, -0.2f, 0.3f });
        feeder.append(b);
        // Changed after the append: the queued chunk must still hold 0.1, so it cannot share its
        // samples with the caller's buffer.
        b.channels.front()[0] = 0.9f;
        const auto chunks = feeder.stream()->takeQueued();
        QCOMPARE(chunks.size(), size_t(1));
        QCOMPARE(chunks.front().format, microphone);
        QCOMPARE(std::get<std::vector<float>>(chunks.front().samples), (std::vector<float> { 0.1f, -0.2f, 0.3f }));
    }

    // 16-bit at the same rate: the capacity has 32 frames of headroom and the samples
    // follow the same rule as the retained copy.
    void sameRateToInt16()
    {
        AppleSpeechAudioFeeder feeder(microphone, int16At16k);
        QVERIFY(feeder.hasConverter());
        const AudioPCMBuffer b = sine(1600, 0.5f);
        feeder.append(b);
        const auto chunks = feeder.stream()->takeQueued();
        QCOMPARE(chunks.size(), size_t(1));
        // The rate is unchanged, so 1600 frames plus 32 give 1632.
        QCOMPARE(chunks.front().frameCapacity, qsizetype(1632));
        const auto& samples = std::get<std::vector<qint16>>(chunks.front().samples);
        QCOMPARE(qsizetype(samples.size()), qsizetype(1600));
        // Both sides were made from the same floats. If the converter rounded differently from the
        // retained copy, the lists would differ by single steps.
        const QList<qint16> retained = int16s(feeder.drainRetainedPCM());
        QCOMPARE(retained, QList<qint16>(samples.begin(), samples.end()));
    }

    // Going from 16 to 48 kHz triples the frames, so the capacity is 1600 × 3 + 32 = 4832. Five
    // buffers may yield at most 24000 frames and must yield more than 23800. The shortfall is
    // allowed once for the whole run, so the resampler has to keep its state between buffers.
    void rateChange()
    {
        AppleSpeechAudioFeeder feeder(microphone, floatAt48k);
        qsizetype produced = 0;
        for (int i = 0; i < 5; ++i) {
            feeder.append(sine(1600, 0.5f));
            for (const SpeechAudioChunk& chunk : feeder.stream()->takeQueued()) {
                QCOMPARE(chunk.frameCapacity, qsizetype(4832));
                QCOMPARE(chunk.format, floatAt48k);
                produced += chunk.frameLength();
            }
        }
        // The resampler holds back a few frames of its filter, never more.
        QVERIFY2(produced > 5 * 4800 - 200 && produced <= 5 * 4800, qPrintable(QString::number(produced)));
    }

    void pcm16Rule()
    {
        const float nan = std::nanf("");
        const auto bytes = AppleSpeechAudioFeeder::pcm16(buffer({ 1.0f, -1.0f, 0.5f, -0.5f, 2.0f, -3.0f, nan, 0.0f }));
        QVERIFY(bytes);
        // Samples are clamped to ±1, multiplied by 32767 and cut towards zero: 0.5 gives 16383.5
        // and so 16383. The scale is symmetric, so -32768 does not appear even for -3.0. NaN comes
        // out as full positive scale.
        QCOMPARE(int16s(*bytes), (QList<qint16> { 32767, -32767, 16383, -16383, 32767, -32767, 32767, 0 }));
        QCOMPARE(bytes->at(0), char(0xff)); // little-endian
        // No channels and a channel without frames are both answered with no value, not with an
        // empty byte array.
        QVERIFY(!AppleSpeechAudioFeeder::pcm16(AudioPCMBuffer {}));
        QVERIFY(!AppleSpeechAudioFeeder::pcm16(buffer({})));
    }

    void emptyBufferAddsNothing()
    {
        AppleSpeechAudioFeeder feeder(microphone, int16At16k);
        feeder.append(buffer({}));
        feeder.append(AudioPCMBuffer {});
        QVERIFY(feeder.stream()->takeQueued().empty());
        QVERIFY(feeder.drainRetainedPCM().isEmpty());
    }

    // After finish nothing reaches the recogniser, but the copy still grows; a drain
    // empties it.
    void finishAndDrain()
    {
        AppleSpeechAudioFeeder feeder(microphone, int16At16k);
        feeder.append(buffer({ 0.5f }));
        feeder.finish();
        feeder.append(buffer({ -0.5f }));
        const auto chunk = feeder.stream()->next();
        QVERIFY(chunk);
        QCOMPARE(chunk->frameLength(), qsizetype(1));
        // The chunk queued before finish is still delivered; after it the stream reports its end,
        // and the -0.5 is not in it.
        QVERIFY(!feeder.stream()->next());
        QCOMPARE(int16s(feeder.drainRetainedPCM()), (QList<qint16> { 16383, -16383 }));
        QVERIFY(feeder.drainRetainedPCM().isEmpty());
        feeder.append(buffer({ 1.0f }));
        QCOMPARE(int16s(feeder.drainRetainedPCM()), QList<qint16> { 32767 });
    }

    // A buffer that cannot be converted (it claims another rate than the converter's)
    // is skipped; the stream goes on and the copy has it.
    void failedConversionSkipsOneBuffer()
    {
        AppleSpeechAudioFeeder feeder(microphone, int16At16k);
        feeder.append(buffer({ 0.25f }));
        // Claims 32 kHz while the converter was made for 16 kHz, so this buffer cannot be
        // converted.
        feeder.append(buffer(std::vector<float>(1600, 0.5f), 32000.0));
        feeder.append(buffer({ -0.25f }));
        const auto chunks = feeder.stream()->takeQueued();
        QCOMPARE(chunks.size(), size_t(2));
        // The second chunk comes from the third buffer: -0.25 × 32767 = -8191.75, cut to -8191.
        QCOMPARE(std::get<std::vector<qint16>>(chunks[1].samples), std::vector<qint16> { -8191 });
        // The copy does not depend on the converter, so it holds all 1602 samples at two bytes
        // each.
        QCOMPARE(feeder.drainRetainedPCM().size(), (1 + 1600 + 1) * 2);
    }

    // Voiced buffers (0.06 on the 50 dB scale) count all their samples, quiet ones none.
    void voicedSamples()
    {
        AppleSpeechAudioFeeder feeder(microphone, int16At16k);
        feeder.append(sine(1600, 0.5f));
        feeder.append(sine(1600, 0.003f)); // about -53 dBFS: below the window
        feeder.append(buffer(std::vector<float>(800, 0.0f)));
        feeder.finish();
        feeder.append(sine(800, 0.5f));
        // The two loud tones count, 1600 + 800 = 2400, and the second came after finish, so ending
        // the stream does not end the count.
        QCOMPARE(feeder.speech().voicedSamples, qint64(2400));
        QVERIFY(feeder.speech().containsSpeech());
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_AppleSpeechAudioFeeder)

} // namespace AppleSpeechAudioFeederTests

#include "tst_AppleSpeechAudioFeeder.moc"
