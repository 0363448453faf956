#include "Audio/AACFileWriter.h"
#include "Audio/AudioFileReader.h"
#include "Audio/FFmpegLibrary.h"
#include "OnDevice/SystemRecognizer/SpeechAudioConverter.h"
#include "support/MappedLibraries.h"
#include "support/TestEntry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace FFmpegLibraryTests {

using namespace quorvik;
using namespace quorvik::test;

bool ffmpegMapped()
{
    return anyLibraryMapped({ "libavcodec.so", "libavformat.so", "libswresample.so" });
}

AudioPCMBuffer silence(double rate, qsizetype frames)
{
    AudioPCMBuffer buffer;
    buffer.sampleRate = rate;
    buffer.channels = { std::vector<float>(size_t(frames), 0.0f) };
    return buffer;
}

// The slots run in this order in one process: FFmpeg is opened at most once per process.
class tst_FFmpegLibrary : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Linked, FFmpeg and its codecs would be loaded with the program.
    void nothingIsLoadedBeforeTheFirstUse() { QVERIFY(!ffmpegMapped()); }

    // Codecs that cannot be opened fail each first use with the reason, and never
    // bring the program down; what needs no codec still works.
    void missingCodecsAreAnErrorAtEveryUse()
    {
        const QString missing = m_dir.filePath(QStringLiteral("libavutil.so.0"));
        FFmpegLibrary::setNamesForTesting({ missing });
        const QString why = QStringLiteral("the audio codecs could not be loaded (");

        const auto loaded = FFmpegLibrary::load();
        QVERIFY(!loaded);
        QVERIFY2(loaded.error().startsWith(why + missing), qPrintable(loaded.error()));
        QCOMPARE(FFmpegLibrary::load().error(), loaded.error()); // the same answer, not retried

        const QString recording = m_dir.filePath(QStringLiteral("r.m4a"));
        const auto writer = AACFileWriter::create(recording, AACFileSettings {}, PCMInputFormat { 16000, 1 });
        QVERIFY(!writer);
        QCOMPARE(writer.error().kind, AudioRecorderError::Kind::fileFailed);
        QCOMPARE(writer.error().detail, loaded.error());
        QVERIFY(!QFile::exists(recording));

        QFile wav(m_dir.filePath(QStringLiteral("a.wav")));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(QByteArray(64, '\0'));
        wav.close();
        const auto read = AudioFileReader::readAll(wav.fileName());
        QVERIFY(!read);
        QCOMPARE(read.error(), loaded.error());

        const SpeechAudioFormat at16k { SpeechAudioFormat::Sample::float32, 16000 };
        const SpeechAudioFormat at48k { SpeechAudioFormat::Sample::float32, 48000 };
        QVERIFY(!SpeechAudioConverter::create(at48k, at16k));
        const SpeechAudioFormat pcm16 { SpeechAudioFormat::Sample::int16, 16000 };
        auto sameRate = SpeechAudioConverter::create(at16k, pcm16);
        QVERIFY(sameRate);
        const auto converted = sameRate->convert(silence(16000, 160), 160);
        QVERIFY(converted);
        QVERIFY(!ffmpegMapped());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_FFmpegLibrary)

} // namespace FFmpegLibraryTests

#include "tst_FFmpegLibrary.moc"
