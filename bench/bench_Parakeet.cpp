// The Parakeet engine's own work, the model aside: what the accumulator does to one
// second of microphone audio on the capture queue, and checking a model folder of about
// 600 MB against its manifest before a load (the goal: 2 s on one core).
#include "OnDevice/Parakeet/ParakeetAudioAccumulator.h"
#include "OnDevice/Parakeet/ParakeetModelManifest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace quorvik;

namespace {

// One second of 16 kHz audio in 20 ms buffers, a voice-like tone.
std::vector<AudioPCMBuffer> oneSecond()
{
    std::vector<AudioPCMBuffer> buffers;
    for (int b = 0; b < 50; ++b) {
        AudioPCMBuffer buffer;
        buffer.channels.emplace_back(320);
        for (int i = 0; i < 320; ++i) {
            const double t = (b * 320 + i) / 16000.0;
            buffer.channels[0][size_t(i)] = float(0.2 * std::sin(2 * M_PI * 180 * t));
        }
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

} // namespace

class bench_Parakeet : public QObject {
    Q_OBJECT
private slots:
    void accumulatorPerSecondOfAudio()
    {
        const auto second = oneSecond();
        ParakeetAudioAccumulator accumulator;
        QBENCHMARK
        {
            for (const AudioPCMBuffer& b : second)
                accumulator.append(b);
        }
        QVERIFY(!accumulator.drain().samples.empty());
    }

    // Folder size from QUORVIK_BENCH_MODEL_MB (600 when unset).
    void verifyingAModelFolder()
    {
        const qint64 megabytes = qEnvironmentVariableIntValue("QUORVIK_BENCH_MODEL_MB") > 0
            ? qEnvironmentVariableIntValue("QUORVIK_BENCH_MODEL_MB")
            : 600;
        QTemporaryDir dir;
        // The export's shape: one large encoder, small decoder, joiner and tokens.
        const QList<QPair<QString, qint64>> files { { QStringLiteral("encoder.int8.onnx"), megabytes << 20 },
            { QStringLiteral("decoder.int8.onnx"), 7 << 20 }, { QStringLiteral("joiner.int8.onnx"), 2 << 20 },
            { QStringLiteral("tokens.txt"), 10 << 10 } };
        ParakeetModelManifest manifest;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 + 7);
        for (const auto& [name, size] : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (qint64 left = size; left > 0; left -= block.size())
                file.write(block.constData(), std::min<qint64>(left, block.size()));
            file.close();
            manifest.entries.append({ name, size, ParakeetModelManifest::sha256OfFile(file.fileName()) });
        }
        QVERIFY(manifest.write(dir.path()));
        // Warm: the pages are in the cache, as after a download or an earlier load.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(ParakeetModelManifest::verify(dir.path()).has_value());
        const qint64 ms = timer.elapsed();
        qInfo("verified %lld MB in %lld ms (goal 2000 ms)", qlonglong(megabytes + 9), qlonglong(ms));
    }
};

QTEST_GUILESS_MAIN(bench_Parakeet)
#include "bench_Parakeet.moc"
