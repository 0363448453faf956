/*
 * Exercises the pieces that microphone audio passes through on its way to the live socket and into
 * the recording: sample conversion and level, the frame queue between threads, batching, pacing,
 * the closing silence, and the WAV and M4A forms. The queue tests depend on coroutines that start
 * at once and suspend on an empty queue, and on an event loop that resumes them. Most sizes follow
 * from 16 kHz mono PCM16, which is 32000 bytes per second, while pacing works at 38400 bytes per
 * second, 1.2 times real time.
 */
#include "Live/LiveCaptureBuffers.h"

#include "Audio/AudioFileReader.h"
#include "support/AudioFiles.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

namespace LiveCaptureBuffersTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The mask keeps the fill byte within 0 to 127, so contents repeat every 128 frames: frame(2049)
// equals frame(1). Tests that queue more than that check counts as well as contents.
QByteArray frame(int index, int size = 8)
{
    return QByteArray(size, char(index & 0x7f));
}

// Collects frames until next() yields nothing, which happens once the queue is finished and empty.
// Without a finish() the loop would wait forever.
QCoro::Task<QList<QByteArray>> drainAll(LiveFrameQueue& queue)
{
    QList<QByteArray> frames;
    while (true) {
        auto next = queue.next();
        std::optional<QByteArray> f = co_await next;
        if (!f)
            break;
        frames.append(*f);
    }
    co_return frames;
}

quint32 u32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

class tst_LiveCaptureBuffers : public QObject {
    Q_OBJECT
private slots:
    void sink()
    {
        PCMSink sink;
        QVERIFY(sink.drain().isEmpty());
        sink.reserve(PCMSink::captureCapBytes);
        sink.append("ab");
        sink.append("cd");
        QCOMPARE(sink.drain(), QByteArray("abcd"));
        // Draining hands the bytes over and leaves the sink empty, so a second drain gives
        // nothing.
        QVERIFY(sink.drain().isEmpty());
    }

    // The capture's buffers as M4A: what the microphone gave, then the silence asked
    // for, as the backend decodes it; the bytes are handed over once.
    void m4aSink()
    {
        auto encoder = M4ASink::openInMemory();
        QVERIFY(encoder);
        M4ASink sink(std::move(*encoder));
        const auto voice = sine(300, 16000, 16000);
        // Fifty buffers of 320 samples, 20 ms each, make one second of sound.
        for (qsizetype at = 0; at < 16000; at += 320)
            sink.append(
                AudioPCMBuffer { 16000.0, { std::vector<float>(voice.begin() + at, voice.begin() + at + 320) } });
        const auto m4a = sink.finish(600);
        QVERIFY2(m4a, qPrintable(m4a ? QString() : m4a.error()));
        // One second of PCM16 is 32000 bytes. The M4A has to stay below a quarter of that, 8000
        // bytes, even with the added silence in it.
        QVERIFY(m4a->size() < 16000 * 2 / 4);

        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("capture.m4a")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*m4a);
        file.close();
        const auto decoded = AudioFileReader::readAll(file.fileName(), AudioFileReader::Containers::mp4);
        QVERIFY(decoded);
        const std::vector<float>& out = decoded->channels.front();
        // 16000 spoken samples plus 600 ms of silence (9600) make 25600. The tolerance of 1024 is
        // one AAC frame, since the codec works in whole frames.
        QVERIFY2(std::abs(qint64(out.size()) - 25600) <= 1024, qPrintable(QString::number(out.size())));
        const std::vector<float> spoken(out.begin(), out.begin() + 16000);
        QVERIFY2(correlation(voice, spoken) > 0.95, qPrintable(QString::number(correlation(voice, spoken))));
        // The first 1024 samples after the speech are left out, because the codec smears the end
        // of the sound into them.
        QVERIFY(rms(out, 16000 + 1024, out.size()) < 0.01);

        QVERIFY(!sink.finish(600));
    }

    void queueKeepsTheNewestAndCountsDrops()
    {
        LogCapture log("live-capture");
        LiveFrameQueue queue;
        // Exactly the capacity: 2048 frames fit without a drop, and the next one pushes out the
        // oldest.
        for (int i = 0; i < 2048; ++i)
            queue.enqueue(frame(i));
        QCOMPARE(queue.droppedCount(), 0);
        QCOMPARE(queue.bufferedCount(), 2048u);
        queue.enqueue(frame(2048));
        QCOMPARE(queue.droppedCount(), 1);
        QCOMPARE(
            log.matching("Live frame queue full at 2048 frames — dropping oldest; the socket is not draining").size(),
            1);
        // A second drop is counted but not logged again, so a stalled socket does not flood the
        // log.
        queue.enqueue(frame(2049));
        QCOMPARE(queue.droppedCount(), 2);
        QCOMPARE(log.lines().size(), 1);

        queue.finish();
        queue.enqueue(frame(5000)); // after the end: nothing
        // A frame offered after finish() is neither queued nor counted as dropped.
        QCOMPARE(queue.droppedCount(), 2);
        const auto frames = QCoro::waitFor(drainAll(queue));
        QCOMPARE(frames.size(), 2048);
        QCOMPARE(frames.first(), frame(2)); // the two oldest went
        QCOMPARE(frames.last(), frame(2049));
    }

    void waitingConsumerGetsFramesAcrossThreads()
    {
        LiveFrameQueue queue;
        QThread producer;
        producer.start();
        QObject context;
        context.moveToThread(&producer);
        // QCoro tasks run at once up to their first suspension, so the consumer is already waiting
        // on the empty queue before the producer is asked for anything.
        auto consuming = drainAll(queue);
        // `context` lives in the producer thread, so the lambda is queued there and the frames are
        // enqueued from a thread other than the consumer's.
        QMetaObject::invokeMethod(&context, [&queue] {
            for (int i = 0; i < 100; ++i)
                queue.enqueue(frame(i));
            queue.finish();
        });
        // waitFor() runs this thread's event loop, which lets the consumer resume here while the
        // other thread produces.
        const auto frames = QCoro::waitFor(std::move(consuming));
        producer.quit();
        producer.wait();
        QCOMPARE(frames.size(), 100);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(frames[i], frame(i));
        QCOMPARE(queue.droppedCount(), 0);
    }

    // A consumer that asks for a batch's worth is woken once that much is queued, or at
    // the end with whatever is left; never for a frame too small to use.
    void consumerWaitsForWhatItAskedFor()
    {
        LiveFrameQueue queue;
        std::optional<QByteArray> got;
        bool resumed = false;
        // The lambda captures nothing and takes its state as reference parameters, which the
        // coroutine frame keeps itself. The referenced locals must outlive the task.
        auto waiting = [](LiveFrameQueue& q, std::optional<QByteArray>& out, bool& done) -> QCoro::Task<> {
            auto next = q.next(100);
            out = co_await next;
            done = true;
        };
        auto first = waiting(queue, got, resumed);
        queue.enqueue(frame(1, 40));
        // Gives a wrongly posted wake-up the chance to run: 40 of the 100 bytes asked for must not
        // resume the consumer.
        QCoreApplication::processEvents();
        QVERIFY(!resumed);
        // 40 + 60 reaches exactly the 100 bytes asked for, so the threshold is inclusive.
        queue.enqueue(frame(2, 60));
        QTRY_VERIFY(resumed);
        QCOMPARE(got, frame(1, 40)); // the oldest, with the rest still queued
        QCOMPARE(queue.bufferedCount(), 1u);
        QCoro::waitFor(std::move(first));

        resumed = false;
        auto second = waiting(queue, got, resumed); // 60 bytes queued: not yet enough
        QVERIFY(!resumed);
        queue.finish();
        // finish() releases the waiter although only 60 of its 100 bytes ever came.
        QTRY_VERIFY(resumed);
        QCOMPARE(got, frame(2, 60));
        QCoro::waitFor(std::move(second));
        // An empty batcher lacks a full minimum batch: 3200 bytes, or 100 ms of audio.
        QCOMPARE(PCMFrameBatcher().missingBytes(), 3200);
    }

    void batcher()
    {
        PCMFrameBatcher batcher;
        QCOMPARE(batcher.append(QByteArray()), std::nullopt);
        QCOMPARE(batcher.append(QByteArray(1600, 'a')), std::nullopt);
        QCOMPARE(batcher.append(QByteArray(1600, 'b'))->size(), 3200);
        // The 3200 is a minimum, not a block size: a larger append goes out whole, and nothing is
        // left over for finish().
        QCOMPARE(batcher.append(QByteArray(5000, 'c'))->size(), 5000);
        QCOMPARE(batcher.finish(), std::nullopt);
        // One byte short of a batch is held back. finish() then releases the remainder once,
        // whatever its size.
        QCOMPARE(batcher.append(QByteArray(3199, 'd')), std::nullopt);
        QCOMPARE(batcher.finish()->size(), 3199);
        QCOMPARE(batcher.finish(), std::nullopt);
    }

    void pacing_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<quint64>("nanoseconds");
        QTest::newRow("negative") << qint64(-5) << quint64(0);
        QTest::newRow("0") << qint64(0) << quint64(0);
        // Times are rounded up: 1 / 38400 s is 26041.67 ns and becomes 26042, and 3200 bytes take
        // 83333333.3 ns and become 83333334. Rounding down would let the stream run slightly too
        // fast.
        QTest::newRow("1 byte") << qint64(1) << quint64(26042);
        QTest::newRow("3200") << qint64(3200) << quint64(83333334);
        QTest::newRow("38400") << qint64(38400) << quint64(1000000000);
    }
    void pacing()
    {
        QFETCH(qint64, bytes);
        QFETCH(quint64, nanoseconds);
        QCOMPARE(PCMStreamPacing::minimumElapsedNanoseconds(bytes), nanoseconds);
    }

    void catchUp_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<quint64>("elapsed");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("none elapsed") << qint64(38400) << quint64(0) << qint64(1000);
        // 38400 bytes need 1000000000 ns, so 999999 ns remain. They round up to 1 ms, because
        // rounding down to 0 would report the stream as caught up too early.
        QTest::newRow("1 ns short of 1 ms") << qint64(38400) << quint64(999000001) << qint64(1);
        QTest::newRow("exactly caught up") << qint64(38400) << quint64(1000000000) << qint64(0);
        QTest::newRow("beyond") << qint64(38400) << quint64(2000000000) << qint64(0);
        QTest::newRow("nothing captured") << qint64(0) << quint64(0) << qint64(0);
    }
    void catchUp()
    {
        QFETCH(qint64, bytes);
        QFETCH(quint64, elapsed);
        QFETCH(qint64, ms);
        QCOMPARE(PCMStreamPacing::remainingCatchUpMilliseconds(bytes, elapsed), ms);
    }

    void boundary()
    {
        const QByteArray silence = PCMEndBoundary::linear16Silence(16000, 600);
        // 16000 samples per second for 0.6 s is 9600 samples of two bytes each.
        QCOMPARE(silence.size(), 19200);
        QCOMPARE(silence.count('\0'), 19200);
        QVERIFY(PCMEndBoundary::linear16Silence(16000, -1).isEmpty());
    }

    void pcm16_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<qint16>("value");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("0") << 0.0f << qint16(0);
        QTest::newRow("0.5") << 0.5f << qint16(16383); // 16383.5 truncated
        QTest::newRow("-0.5") << -0.5f << qint16(-16383);
        QTest::newRow("1") << 1.0f << qint16(32767);
        QTest::newRow("above 1") << 3.0f << qint16(32767);
        // The scale is 32767 on both sides, so -32768 is not produced even for samples far below
        // -1.
        QTest::newRow("-1") << -1.0f << qint16(-32767);
        QTest::newRow("below -1") << -7.0f << qint16(-32767);
        // NaN comes out as positive full scale. Casting it to an integer directly would be
        // undefined behaviour in C++.
        QTest::newRow("NaN") << nan << qint16(32767);
        QTest::newRow("+inf") << inf << qint16(32767);
        QTest::newRow("-inf") << -inf << qint16(-32767);
        // 0.99999 * 32767 is about 32766.67, which is truncated and not rounded to 32767.
        QTest::newRow("just below 1") << 0.99999f << qint16(32766);
    }
    void pcm16()
    {
        QFETCH(float, sample);
        QFETCH(qint16, value);
        // The sample under test comes second, so reading it at byte offset 2 also proves the
        // two-byte spacing.
        const AudioPCMBuffer buffer { 16000.0, { { 0.0f, sample } } };
        const auto bytes = LiveBufferConversion::pcm16(buffer);
        QVERIFY(bytes);
        QCOMPARE(bytes->size(), 4);
        QCOMPARE(qFromLittleEndian<qint16>(bytes->constData() + 2), value);
    }

    void pcm16WithoutSamples()
    {
        QCOMPARE(LiveBufferConversion::pcm16(AudioPCMBuffer {}), std::nullopt);
        QCOMPARE(LiveBufferConversion::pcm16(AudioPCMBuffer { 16000.0, { {} } }), std::nullopt);
        // Only channel 0.
        const auto bytes = LiveBufferConversion::pcm16(AudioPCMBuffer { 16000.0, { { 0.0f }, { 1.0f } } });
        QCOMPARE(*bytes, QByteArray(2, '\0'));
    }

    void level_data()
    {
        QTest::addColumn<std::vector<float>>("samples");
        QTest::addColumn<float>("level");
        QTest::newRow("none") << std::vector<float> {} << 0.0f;
        QTest::newRow("silence") << std::vector<float> { 0.0f, 0.0f } << 0.0f;
        // The level is the RMS times 12, capped at 1: 0.05 gives 0.6, and 1/12 reaches full scale.
        QTest::newRow("rms 0.05") << std::vector<float> { 0.05f, -0.05f } << 0.6f;
        QTest::newRow("rms 1/12 is full scale") << std::vector<float> { 1.0f / 12, -1.0f / 12 } << 1.0f;
        QTest::newRow("loud") << std::vector<float> { 0.9f, -0.9f } << 1.0f;
        // NaN must give 0, since it would otherwise reach whatever draws the level.
        QTest::newRow("NaN") << std::vector<float> { std::numeric_limits<float>::quiet_NaN() } << 0.0f;
    }
    void level()
    {
        QFETCH(std::vector<float>, samples);
        QFETCH(float, level);
        const AudioPCMBuffer buffer { 16000.0, { samples } };
        QVERIFY(qAbs(LiveBufferConversion::level(buffer) - level) < 1e-5f);
        QCOMPARE(LiveBufferConversion::level(AudioPCMBuffer {}), 0.0f);
    }

    void wav_data()
    {
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<qint64>("silenceMs");
        QTest::addColumn<quint32>("dataSize");
        QTest::newRow("empty, 600 ms") << QByteArray() << qint64(600) << quint32(19200);
        // 160000 bytes are 5 s of audio. The 600 ms add 19200 bytes, which gives 179200.
        QTest::newRow("5.6 s fallback") << QByteArray(160000, '\x01') << qint64(600) << quint32(179200);
        // A stray odd byte is neither cut off nor padded: 3 + 19200.
        QTest::newRow("odd count kept") << QByteArray(3, '\x01') << qint64(600) << quint32(19203);
        QTest::newRow("negative silence") << QByteArray(4, '\x01') << qint64(-100) << quint32(4);
    }
    void wav()
    {
        QFETCH(QByteArray, pcm);
        QFETCH(qint64, silenceMs);
        QFETCH(quint32, dataSize);
        const QByteArray wav = WAVWrapper::wrap(pcm, 16000, silenceMs);
        QCOMPARE(wav.size(), qsizetype(44 + dataSize));
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        // RIFF counts what follows its own eight-byte header: 44 + data - 8.
        QCOMPARE(u32(wav, 4), dataSize + 36);
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32(wav, 16), 16u);
        QCOMPARE(u16(wav, 20), quint16(1));
        QCOMPARE(u16(wav, 22), quint16(1));
        QCOMPARE(u32(wav, 24), 16000u);
        // Bytes per second: 16000 samples of 2 bytes on one channel.
        QCOMPARE(u32(wav, 28), 32000u);
        QCOMPARE(u16(wav, 32), quint16(2));
        QCOMPARE(u16(wav, 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(wav, 40), dataSize);
        QCOMPARE(wav.mid(44, pcm.size()), pcm);
        // The rows fill their PCM with 0x01, so counting zeros from the end of the PCM onwards
        // proves that the rest is pure silence.
        QCOMPARE(wav.mid(44 + pcm.size()).count('\0'), qsizetype(dataSize) - pcm.size());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveCaptureBuffers)

} // namespace LiveCaptureBuffersTests

#include "tst_LiveCaptureBuffers.moc"
