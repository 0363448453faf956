/*
 * Feeds generated tones to AACFileWriter and checks the resulting AAC files, on disk and in
 * memory, with ffprobe, with AudioFileReader and byte against byte. Each writer goes through
 * create, append and finish in that order, and an in-memory one then hands out its bytes through
 * takeFileBytes. Errors come back as an optional text, so std::nullopt means that nothing is
 * reported. The tests share one temporary directory.
 */
#include "Audio/AACFileWriter.h"
#include "Audio/AudioFileReader.h"
#include "support/AudioFiles.h"
#include "support/TestEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace AACFileWriterTests {

using namespace quorvik;
using namespace quorvik::test;

class tst_AACFileWriter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The directory lives as long as the test object and create() refuses a path that exists, so
    // each test or data row needs a file name of its own.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Copies count samples starting at from into a buffer with one channel. The range is not
    // checked, so the caller has to keep from + count within the samples.
    static AudioPCMBuffer mono(const std::vector<float>& samples, qsizetype from, qsizetype count, double rate)
    {
        AudioPCMBuffer b;
        b.sampleRate = rate;
        b.channels = { std::vector<float>(samples.begin() + from, samples.begin() + from + count) };
        return b;
    }

private slots:
    // Buffers of the capture's size and rate, and of a rate that needs resampling:
    // the file is 16 kHz mono AAC of the input's length and sounds like the input.
    void writesTheInputAsAAC_data()
    {
        QTest::addColumn<double>("inputRate");
        QTest::addColumn<int>("bufferFrames");
        QTest::addColumn<double>("seconds");
        QTest::newRow("capture buffers") << 16000.0 << 1600 << 1.0;
        // 0.37 s at 16 kHz is 5920 frames: seventeen buffers of 333 and a last one of 259, so
        // neither the buffers nor the total fit a round block size.
        QTest::newRow("odd buffers, short") << 16000.0 << 333 << 0.37;
        // 57600 frames go in as twelve buffers and must come out as about 19200, a third, because
        // the file is always 16 kHz.
        QTest::newRow("48 kHz input") << 48000.0 << 4800 << 1.2;
    }
    void writesTheInputAsAAC()
    {
        QFETCH(double, inputRate);
        QFETCH(int, bufferFrames);
        QFETCH(double, seconds);
        // The row's name becomes part of the file name, which keeps the rows from meeting each
        // other's files.
        const QString file = path(QStringLiteral("w-%1.m4a").arg(QTest::currentDataTag()).replace(' ', '_'));
        const qsizetype frames = qsizetype(seconds * inputRate);
        const auto input = sine(440, inputRate, frames);

        // The result holds either an error or a pointer to the writer, hence the double
        // dereference in the calls below.
        auto writer = AACFileWriter::create(file, AACFileSettings {}, PCMInputFormat { inputRate, 1 });
        QVERIFY(writer);
        QCOMPARE((*writer)->formatDescription(), QStringLiteral("16000 Hz mono AAC"));
        // The last buffer is cut to what is left, otherwise mono() would read past the end of the
        // input.
        for (qsizetype at = 0; at < frames; at += bufferFrames)
            QCOMPARE((*writer)->append(mono(input, at, std::min<qsizetype>(bufferFrames, frames - at), inputRate)),
                std::nullopt);
        // The file is examined only after this; finish() is what completes it.
        QCOMPARE((*writer)->finish(), std::nullopt);

        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Readable and writable by the owner alone, since recordings are private. The mask drops
        // the file type bits of st_mode.
        QCOMPARE(st.st_mode & 0777, 0600u);

        const auto probed = ffprobe(file);
        QVERIFY(probed);
        QCOMPARE(probed->codec, QStringLiteral("aac"));
        QCOMPARE(probed->sampleRate, 16000);
        QCOMPARE(probed->channels, 1);
        // An AAC frame of 1024 samples lasts 64 ms at 16 kHz, so a tolerance of 50 ms does not let
        // a whole extra frame pass.
        QVERIFY2(std::abs(probed->duration - seconds) <= 0.05, qPrintable(QString::number(probed->duration)));

        const auto decoded = AudioFileReader::readAll(file, AudioFileReader::Containers::mp4);
        QVERIFY(decoded);
        QCOMPARE(decoded->sampleRate, 16000.0);
        QCOMPARE(decoded->channelCount(), 1);
        QVERIFY(std::abs(double(decoded->frameLength()) / 16000.0 - seconds) <= 0.05);
        // Samples can be compared one to one at equal rates only, so for the 48 kHz row the same
        // tone is generated again at 16 kHz.
        const auto reference = inputRate == 16000.0 ? input : sine(440, 16000, qsizetype(seconds * 16000));
        const auto& out = decoded->channels.front();
        QVERIFY2(correlation(reference, out) > 0.95, qPrintable(QString::number(correlation(reference, out))));
        // Compares loudness apart from shape. The bounds of 2048 samples, 128 ms, are there
        // because the edges of coded audio differ from a steady tone.
        QVERIFY(std::abs(rms(out, 2048, out.size() - 2048) - rms(reference, 2048, reference.size() - 2048)) < 0.05);
    }

    // The first failure is returned once by its append, never by the next ones, and
    // again by finish; appends after finish do nothing.
    void latchesTheFirstFailure()
    {
        const QString file = path(QStringLiteral("latch.m4a"));
        auto writer = AACFileWriter::create(file, AACFileSettings {}, PCMInputFormat {});
        QVERIFY(writer);
        const auto tone = sine(300, 16000, 1600);
        QCOMPARE((*writer)->append(mono(tone, 0, 1600, 16000)), std::nullopt);
        // Two channels offered to a mono writer are what provokes the failure here.
        AudioPCMBuffer stereo;
        stereo.channels = { tone, tone };
        QCOMPARE((*writer)->append(stereo), std::optional<QString>(QStringLiteral("audio conversion failed")));
        // After the failure even a good buffer gives std::nullopt. From append() that value means
        // "no new failure", not "written", so a caller has to rely on finish() for the outcome.
        QCOMPARE((*writer)->append(mono(tone, 0, 1600, 16000)), std::nullopt);
        QCOMPARE((*writer)->append(stereo), std::nullopt);
        QCOMPARE((*writer)->finish(), std::optional<QString>(QStringLiteral("audio conversion failed")));
        QCOMPARE((*writer)->finish(), std::optional<QString>(QStringLiteral("audio conversion failed")));
        QCOMPARE((*writer)->append(mono(tone, 0, 1600, 16000)), std::nullopt);
    }

    void finishesCleanlyTwiceAndIgnoresLateAppends()
    {
        const QString file = path(QStringLiteral("twice.m4a"));
        auto writer = AACFileWriter::create(file, AACFileSettings {}, PCMInputFormat {});
        QVERIFY(writer);
        const auto tone = sine(300, 16000, 800);
        QCOMPARE((*writer)->append(mono(tone, 0, 800, 16000)), std::nullopt);
        // One channel with no samples is valid input: it neither fails nor adds to the frame
        // count.
        QCOMPARE((*writer)->append(AudioPCMBuffer { 16000, { {} } }), std::nullopt); // nothing to write
        QCOMPARE((*writer)->finish(), std::nullopt);
        QCOMPARE((*writer)->finish(), std::nullopt);
        QCOMPARE((*writer)->append(mono(tone, 0, 800, 16000)), std::nullopt);
        // Counts the frames of the first append only. The 800 offered after finish() are not in
        // it, nor is padding up to a full AAC frame of 1024.
        QCOMPARE((*writer)->encodedFrameCount(), 800);
        QVERIFY(ffprobe(file));
    }

    // Built in memory, the file is byte for byte the one written to disk from the same
    // buffers; its bytes come once, only after a finish that succeeded.
    void buildsTheSameFileInMemory()
    {
        const QString file = path(QStringLiteral("disk.m4a"));
        auto onDisk = AACFileWriter::create(file, AACFileSettings {}, PCMInputFormat {});
        auto inMemory = AACFileWriter::createInMemory(AACFileSettings {}, PCMInputFormat {}, 4096);
        QVERIFY(onDisk && inMemory);
        const auto input = sine(440, 16000, 20800);
        // 20800 is 65 times 320, so the buffers come out even and no shorter last one is needed.
        for (qsizetype at = 0; at < qsizetype(input.size()); at += 320) {
            QCOMPARE((*onDisk)->append(mono(input, at, 320, 16000)), std::nullopt);
            QCOMPARE((*inMemory)->append(mono(input, at, 320, 16000)), std::nullopt);
        }
        // Asking before finish() gives nothing and must do no harm: the same writer still delivers
        // the whole file below.
        QCOMPARE((*inMemory)->takeFileBytes(), std::nullopt);
        QCOMPARE((*onDisk)->finish(), std::nullopt);
        QCOMPARE((*inMemory)->finish(), std::nullopt);
        // A writer with a path has no bytes to hand out, even after a successful finish.
        QCOMPARE((*onDisk)->takeFileBytes(), std::nullopt);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray expected = written.readAll();
        // Guards the comparison below, which two empty results would pass as well.
        QVERIFY(expected.size() > 1000);
        QCOMPARE((*inMemory)->takeFileBytes(), std::optional<QByteArray>(expected));
        QCOMPARE((*inMemory)->takeFileBytes(), std::nullopt);

        // A failure leaves nothing to take.
        auto failing = AACFileWriter::createInMemory(AACFileSettings {}, PCMInputFormat {});
        QVERIFY(failing);
        AudioPCMBuffer stereo;
        stereo.channels = { input, input };
        // An optional is true when it holds a text, so these two lines demand a failure, from
        // append() and again from finish().
        QVERIFY((*failing)->append(stereo));
        QVERIFY((*failing)->finish());
        QCOMPARE((*failing)->takeFileBytes(), std::nullopt);
    }

    // An input it cannot convert, or a path that is taken: construction fails and
    // leaves the path as it was.
    void refusesWhatItCannotWrite()
    {
        const QString unconvertible = path(QStringLiteral("prepare.m4a"));
        // A sample rate of 0 cannot be converted from. The refusal must also leave no empty file
        // behind.
        auto writer = AACFileWriter::create(unconvertible, AACFileSettings {}, PCMInputFormat { 0, 1 });
        QVERIFY(!writer);
        QCOMPARE(writer.error(), AudioRecorderError::prepareFailed());
        QVERIFY(!QFileInfo::exists(unconvertible));

        const QString taken = path(QStringLiteral("taken.m4a"));
        QFile existing(taken);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("someone else's");
        existing.close();
        writer = AACFileWriter::create(taken, AACFileSettings {}, PCMInputFormat {});
        QVERIFY(!writer);
        // A taken path is reported as a different kind than an unusable input and carries a detail
        // text, so a caller can tell the two apart.
        QCOMPARE(writer.error().kind, AudioRecorderError::Kind::fileFailed);
        QVERIFY(!writer.error().detail.isEmpty());
        // The content is read back because a refusal that came after truncating the file would
        // still look right from the error alone.
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("someone else's"));

        const QString link = path(QStringLiteral("link.m4a"));
        // The link points to a file that does not exist. Opening it for writing in the ordinary
        // way would follow it and create the target, so both the refusal and the absent target are
        // checked.
        QVERIFY(QFile::link(path(QStringLiteral("elsewhere")), link));
        QVERIFY(!AACFileWriter::create(link, AACFileSettings {}, PCMInputFormat {}));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("elsewhere"))));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AACFileWriter)

} // namespace AACFileWriterTests

#include "tst_AACFileWriter.moc"
