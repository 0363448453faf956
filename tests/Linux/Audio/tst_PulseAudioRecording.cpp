/*
 * Records from the server's default source through AudioRecorder, then has ffprobe examine the
 * encoded result. The recorder must go from idle to recording and back, and recorded frames are
 * awaited before the stop so that there is something to encode.
 */
#include "Audio/AudioRecorder.h"
#include "Config/UserDefaults.h"
#include "Linux/Audio/PulseAudioInput.h"
#include "support/AudioFiles.h"
#include "support/TestEntry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace PulseAudioRecordingTests {

using namespace quorvik;
using namespace quorvik::test;

// A batch recording through the real audio server (the test session's null source).
class tst_PulseAudioRecording : public QObject {
    Q_OBJECT
private slots:
    void recordsFromTheAudioServer()
    {
        PulseAudioInput input;
        QVERIFY(input.isConnected());
        auto defaults = UserDefaults::makeTemporary();
        AudioRecorder recorder(input, *defaults);
        QVERIFY(QCoro::waitFor(recorder.start()));
        QCOMPARE(recorder.state(), AudioRecorderState::recording());
        // Let the server deliver some audio.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedFrameCount() >= 8192, 10000);
        // stop gives the finished file as bytes in memory, so they are written out for ffprobe,
        // which takes a path.
        const auto bytes = QCoro::waitFor(recorder.stop());
        QVERIFY(bytes);
        QCOMPARE(recorder.state(), AudioRecorderState::idle());

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("real.m4a"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(*bytes);
        // Closed first, so that no bytes are left in the buffer when ffprobe reads the file.
        f.close();
        const auto probed = ffprobe(file);
        QVERIFY(probed);
        QCOMPARE(probed->codec, QStringLiteral("aac"));
        QCOMPARE(probed->sampleRate, 16000);
        QCOMPARE(probed->channels, 1);
        // 8192 frames at 16 kHz are 0.512 s, so at least 0.462 s must be there. There is no upper
        // limit, since recording goes on until the stop.
        QVERIFY(probed->duration >= 8192 / 16000.0 - 0.05);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PulseAudioRecording)

} // namespace PulseAudioRecordingTests

#include "tst_PulseAudioRecording.moc"
