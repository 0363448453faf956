/*
 * Checks the detection of an audio container from its first bytes and the encoding of 16 kHz mono
 * WAV files to AAC. Inputs are written to a temporary directory, encoded to a fresh path, then
 * probed and decoded again for comparison with the source samples. The refusal tests pair each
 * error kind with the state of the output path: nothing is left there after a failure, and a file
 * that was there before stays as it was.
 */
#include "Audio/AudioFileReader.h"
#include "Audio/RecordingTranscoder.h"
#include "support/AudioFiles.h"
#include "support/TestEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace RecordingTranscoderTests {

using namespace quorvik;
using namespace quorvik::test;
using RecordingTranscoder::Container;
using RecordingTranscoder::TranscodeError;

class tst_RecordingTranscoder : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared by input and output names, so no path in the directory is handed out twice.
    int m_counter = 0;

    // Returns an empty path if the file cannot be opened. The file is closed, and so flushed, when
    // the function returns, before the encoder reads it.
    QString write(const QByteArray& bytes)
    {
        const QString file = m_dir.filePath(QStringLiteral("in-%1.wav").arg(++m_counter));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        return file;
    }
    // Only makes up a name and creates no file, because the encoder refuses a path that is already
    // taken.
    QString output() { return m_dir.filePath(QStringLiteral("out-%1.m4a").arg(++m_counter)); }

private slots:
    void sniffsTheContainer_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Container>("expected");
        // The lengths are given explicitly because many of these headers contain zero bytes, at
        // which a plain C string would end.
        QTest::newRow("wav") << QByteArray("RIFF\x10\x20\x30\x40WAVEfmt ", 16) << Container::wav;
        QTest::newRow("wav, any size field") << QByteArray("RIFF\xff\xff\xff\xffWAVE", 12) << Container::wav;
        // One byte short of the 12 that hold RIFF, the size field and WAVE.
        QTest::newRow("11 bytes of a wav") << QByteArray("RIFF\0\0\0\0WAV", 11) << Container::unknown;
        // The literal is split because a hex escape takes in every hex digit that follows: the f
        // of ftyp would otherwise become part of it.
        QTest::newRow("m4a") << QByteArray("\0\0\0\x20"
                                           "ftypM4A \0\0\0\0",
            16) << Container::mp4;
        // The text ftyp at bytes 4 to 7 decides, even though the data begins with RIFF.
        QTest::newRow("riff whose size reads ftyp") << QByteArray("RIFFftypAVI ") << Container::mp4;
        QTest::newRow("riff, not wave") << QByteArray("RIFF\0\0\0\0AVI ", 12) << Container::unknown;
        QTest::newRow("mp3") << QByteArray("ID3\x04\0\0\0\0\0\x21\0\0", 12) << Container::unknown;
        QTest::newRow("ogg") << QByteArray("OggS\0\x02\0\0\0\0\0\0", 12) << Container::unknown;
        QTest::newRow("empty") << QByteArray() << Container::unknown;
    }
    void sniffsTheContainer()
    {
        QFETCH(QByteArray, data);
        QFETCH(Container, expected);
        QCOMPARE(RecordingTranscoder::sniff(data), expected);
    }

    // 16 kHz mono of every sample width: an AAC file of the same length that sounds
    // like the input; the one buffer read covers long files in pieces.
    void transcodesSixteenKilohertzMono_data()
    {
        QTest::addColumn<WavSamples>("samples");
        QTest::addColumn<int>("frames");
        QTest::newRow("8-bit") << WavSamples::u8 << 16000;
        QTest::newRow("16-bit, short") << WavSamples::s16 << 9000;
        QTest::newRow("16-bit, three reads") << WavSamples::s16 << 40000;
        QTest::newRow("24-bit") << WavSamples::s24 << 16000;
        QTest::newRow("32-bit") << WavSamples::s32 << 16000;
        QTest::newRow("float") << WavSamples::f32 << 24000;
    }
    void transcodesSixteenKilohertzMono()
    {
        QFETCH(WavSamples, samples);
        QFETCH(int, frames);
        const auto input = sine(523.25, 16000, frames, 0.4f);
        const QString wav = write(wavFile(input, 16000, 1, samples));
        const QString out = output();
        const auto result = RecordingTranscoder::encodeAAC(wav, out);
        QVERIFY2(result, result ? "" : qPrintable(result.error().description()));

        const auto probed = ffprobe(out);
        QVERIFY(probed);
        QCOMPARE(probed->codec, QStringLiteral("aac"));
        QCOMPARE(probed->sampleRate, 16000);
        QCOMPARE(probed->channels, 1);
        // The length may differ by 50 ms, or 800 frames: 9000 frames last 0.5625 s, so 0.5125 to
        // 0.6125 s passes.
        QVERIFY2(std::abs(probed->duration - frames / 16000.0) <= 0.05, qPrintable(QString::number(probed->duration)));
        QFile bytes(out);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        // Ties the two halves together: the encoder's own output must be recognised from its first
        // 12 bytes.
        QCOMPARE(RecordingTranscoder::sniff(bytes.read(12)), Container::mp4);

        const auto decoded = AudioFileReader::readAll(out);
        QVERIFY(decoded);
        // AAC is lossy, so samples cannot be compared one by one; the correlation measures whether
        // the waveform kept its shape.
        QVERIFY(correlation(input, decoded->channels.front()) > 0.95);
    }

    // Everything that cannot become a recording gives its error and leaves nothing.
    void refusesWhatItCannotCopy_data()
    {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<TranscodeError::Kind>("expected");
        const auto tone = sine(440, 44100, 4410);
        QTest::newRow("44.1 kHz") << wavFile(tone, 44100, 1, WavSamples::s16) << TranscodeError::Kind::formatMismatch;
        // Interleaved samples, so 16000 values are 8000 stereo frames. The rate is the accepted
        // one, which leaves the channel count as the only mismatch.
        std::vector<float> stereo(8000 * 2, 0.25f);
        QTest::newRow("stereo") << wavFile(stereo, 16000, 2, WavSamples::s16) << TranscodeError::Kind::formatMismatch;
        // The format is acceptable here; the error comes from having no audio to encode.
        QTest::newRow("no frames") << wavFile({}, 16000, 1, WavSamples::s16) << TranscodeError::Kind::emptyOutput;
        QByteArray garbage = "RIFF\x24\0\0\0WAVEjunkjunkjunk";
        garbage.append(QByteArray(2000, '\x7f'));
        QTest::newRow("corrupt") << garbage << TranscodeError::Kind::readFailed;
        QTest::newRow("not a wav") << QByteArray("\0\0\0\x20"
                                                 "ftypM4A \0\0\0\0 not really",
            28) << TranscodeError::Kind::readFailed;
    }
    void refusesWhatItCannotCopy()
    {
        QFETCH(QByteArray, wav);
        QFETCH(TranscodeError::Kind, expected);
        const QString out = output();
        const auto result = RecordingTranscoder::encodeAAC(write(wav), out);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, expected);
        QVERIFY(!result.error().description().isEmpty());
        // Holds for failures found before any writing and for those found later, so whatever was
        // begun must be gone.
        QVERIFY(!QFileInfo::exists(out));
    }

    void missingInputAndTakenOutput()
    {
        // The same path serves both halves: the failed first call must leave it free for the file
        // created below.
        const QString out = output();
        auto result = RecordingTranscoder::encodeAAC(m_dir.filePath(QStringLiteral("absent.wav")), out);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, TranscodeError::Kind::readFailed);
        QVERIFY(!QFileInfo::exists(out));

        // A file already at the output path is neither overwritten nor removed.
        QFile taken(out);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("kept");
        taken.close();
        // This input is valid, so the occupied path is the only reason left to fail.
        result = RecordingTranscoder::encodeAAC(write(wavFile(sine(440, 16000, 1600), 16000, 1, WavSamples::s16)), out);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, TranscodeError::Kind::writeFailed);
        // Reads the content back, since a file that had been overwritten would still exist.
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("kept"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_RecordingTranscoder)

} // namespace RecordingTranscoderTests

#include "tst_RecordingTranscoder.moc"
