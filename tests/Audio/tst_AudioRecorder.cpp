/*
 * Takes the recorder from the permission question to the finished bytes, with a fake microphone, a
 * cap timer fired by hand, a clock the tests move and a stop tail they can hold open. makeRecorder
 * wires these in through lambdas that read the fixture's fields at call time, so a test can change
 * the surroundings while a recording runs. The encoded audio is real and is checked with ffprobe.
 * init builds a new recorder before each test and cleanup destroys it and then looks for leftover
 * files, so every test also checks that nothing stays behind.
 */
#include "Audio/AudioFileReader.h"
#include "Audio/AudioRecorder.h"
#include "Config/UserDefaults.h"
#include "Utilities/PrivateTemporaryFiles.h"
#include "support/AudioFiles.h"
#include "support/FakeAudioInput.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace AudioRecorderTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// The stop's tail: over at once, or held until the test releases it.
class Tail : public QObject {
    Q_OBJECT
public:
    // While true, a stop stays suspended in its tail until release(). Waiting for such a stop
    // without releasing first would hang.
    bool hold = false;
    // Runs on over the whole test program, since init does not reset it. The check for exactly 1
    // holds because its test is the first to stop a recording.
    int waits = 0;
    void release() { emit released(); }
signals:
    void released();
};

// The pointer is a parameter, so it is kept in the coroutine's own frame. It stays usable even
// when the recorder, and the lambda that made this call, are destroyed during the wait.
QCoro::Task<> waitOut(Tail* tail)
{
    ++tail->waits;
    if (tail->hold)
        co_await qCoro(tail, &Tail::released);
}

QCoro::Task<bool> answer(bool granted, int* asked)
{
    // Counted when the question is put, whatever the answer, so a test can tell "not asked" from
    // "refused".
    ++*asked;
    co_return granted;
}

QStringList privateFiles()
{
    const auto dir = PrivateTemporaryFiles::directory();
    // Without a private folder the result holds one explanatory entry, so a comparison with an
    // empty list fails instead of passing by accident.
    return dir ? QDir(*dir).entryList(QDir::Files) : QStringList { QStringLiteral("no private folder") };
}

} // namespace

class tst_AudioRecorder : public QObject {
    Q_OBJECT

    FakeAudioInput input;
    // Passed to the recorder by reference. cleanup drops the recorder before init replaces this
    // object, and that order must stay.
    std::unique_ptr<UserDefaults> defaults;
    Tail tail;
    // Borrowed: the recorder owns the timer. The pointer dangles once the recorder is reset, until
    // makeRecorder sets it again.
    ManualContinuousTimer* capTimer = nullptr;
    // The recorder's clock. It moves only when a test adds to it, so measured durations are exact.
    ContinuousInstant now {};
    int activations = 0;
    int settingsOpened = 0;
    bool settingsProgram = true; // whether opening the settings starts a program
    int permissionAsked = 0;
    bool grantAtPrompt = true;
    // Declared after the input, defaults and tail it works with, so it would be destroyed before
    // them even if cleanup had not run.
    std::unique_ptr<AudioRecorder> recorder;

    // May be called again within a test after the recorder was reset. The lambdas capture this,
    // not values, so later changes to the fields take effect without a new recorder.
    void makeRecorder()
    {
        AudioRecorder::Collaborators c;
        c.requestMicAccessOnce = [this] { return answer(grantAtPrompt, &permissionAsked); };
        c.activateApplication = [this] { ++activations; };
        c.openMicrophoneSettings = [this] {
            ++settingsOpened;
            return settingsProgram;
        };
        // The requested duration is ignored. Whether the tail is over at once depends on tail.hold
        // alone.
        c.tailSleep = [this](std::chrono::milliseconds) { return waitOut(&tail); };
        auto timer = std::make_unique<ManualContinuousTimer>();
        // The raw pointer must be taken before the move, which leaves the unique_ptr empty.
        capTimer = timer.get();
        c.autoStopTimer = std::move(timer);
        c.clock = [this] { return now; };
        recorder = std::make_unique<AudioRecorder>(input, *defaults, std::move(c));
    }

    // Runs an event loop until the start has finished, so tests can treat it as an ordinary call.
    tl::expected<void, AudioRecorderError> start() { return QCoro::waitFor(recorder->start()); }

    // Pushes `seconds` of a tone through the microphone and waits until it is encoded.
    void speak(double seconds)
    {
        // Measured from the present count, so speak() also works when the recording already holds
        // audio.
        const qint64 before = recorder->recordedFrameCount();
        // For 1.0 second this makes 16000 samples, pushed as ten blocks of 1600, or 100 ms each.
        // The last block is cut short when the length is not a multiple of 1600.
        const auto samples = sine(440, 16000, qsizetype(seconds * 16000));
        for (size_t at = 0; at < samples.size(); at += 1600)
            input.lastStream()->pushSamples(
                std::span<const float>(samples).subspan(at, std::min<size_t>(1600, samples.size() - at)));
        // Whole AAC frames reach the encoder at once; the rest waits for the finish.
        const qint64 expected = before + qint64(samples.size());
        // Up to one AAC frame of 1024 samples may still be waiting. For 1.0 second from an empty
        // recording, 14976 encoded frames are enough.
        QTRY_VERIFY(recorder->recordedFrameCount() >= expected - 1024);
    }

    // A failed check returns from this helper only. The test is marked as failed, but its calling
    // function carries on.
    static void checkRecording(const QByteArray& bytes, double seconds)
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("check.m4a"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the data. ffprobe opens the file by name and could otherwise read it
        // incomplete.
        f.close();
        const auto probed = ffprobe(file);
        QVERIFY(probed);
        QCOMPARE(probed->codec, QStringLiteral("aac"));
        QCOMPARE(probed->sampleRate, 16000);
        QCOMPARE(probed->channels, 1);
        // The tolerance leaves room for rounding up to whole AAC frames: 1.0 second becomes 16
        // frames or 1.024 seconds and passes, while a further frame gives 1.088 seconds and fails.
        QVERIFY2(std::abs(probed->duration - seconds) <= 0.05, qPrintable(QString::number(probed->duration)));
    }

    QTemporaryDir runtime; // a private folder of this test's own, not shared with other tests

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Has to happen before the first recorder is made, so that recordings land below this
        // folder and the leftover check sees only this program's files.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    // Runs before each test and each data row. The recorder comes last, when the defaults, devices
    // and flags it reads are set.
    void init()
    {
        defaults = UserDefaults::makeTemporary();
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
        input.setOpenFailure({});
        tail.hold = false;
        activations = settingsOpened = permissionAsked = 0;
        grantAtPrompt = true;
        settingsProgram = true;
        // The starting value is arbitrary. Only differences between two readings count.
        now = ContinuousInstant {} + 1000s;
        makeRecorder();
    }
    void cleanup()
    {
        // The recorder goes first, so a file it still holds has its chance to be removed before
        // the folder is checked.
        recorder.reset();
        QCOMPARE(privateFiles(), QStringList());
    }

    void recordsIntoAPrivateFileAndReturnsIt()
    {
        LogCapture log(QStringLiteral("audio-recorder"));
        QVERIFY(start());
        QCOMPARE(recorder->state(), AudioRecorderState::recording());
        const QString file = *recorder->currentFile();
        // The name is the prefix and an uppercase UUID without braces.
        QVERIFY(QRegularExpression(
            QStringLiteral("^quorvik-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$"))
                    .match(QFileInfo(file).fileName())
                    .hasMatch());
        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The mask drops the file type bits. Only the owner may read and write the file, and only
        // the owner may enter its folder.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(file).path()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QVERIFY(QFileInfo(file).path() != QDir::tempPath());
        QCOMPARE(capTimer->interval, std::chrono::milliseconds(180s));

        QSignalSpy level(recorder.get(), &AudioRecorder::currentLevelChanged);
        speak(1.0);
        // The level arrives through the event loop, possibly after the samples are encoded, so it
        // is polled.
        QTRY_VERIFY(recorder->currentLevel() > 0.5f);

        // Deliberately different from the 1.0 second of audio: lastDurationMs must follow the
        // clock and give 2500, while the length of the file follows the samples pushed.
        now += 2500ms;
        const auto bytes = QCoro::waitFor(recorder->stop());
        QVERIFY(bytes);
        checkRecording(*bytes, 1.0);
        QCOMPARE(recorder->state(), AudioRecorderState::idle());
        QCOMPARE(recorder->currentLevel(), 0.0f);
        QCOMPARE(recorder->lastDurationMs(), 2500);
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!capTimer->isActive());
        QCOMPARE(tail.waits, 1);
        QCOMPARE(log.matching(QStringLiteral("Mic auth status before record: authorized")).size(), 1);
        QCOMPARE(log
                     .matching(QRegularExpression(QStringLiteral(
                         "^Recording started → quorvik-.*\\.m4a on 'Desk Mic' \\(16000 Hz mono AAC, level ~30 Hz\\)$")))
                     .size(),
            1);
        QCOMPARE(log.matching(QStringLiteral("Recording stopped: %1 bytes, 2500 ms").arg(bytes->size())).size(), 1);
    }

    // The first three columns set the scene and the others are expectations. Refusal at the
    // prompt, for example, asks once and opens no settings, while an earlier denial asks nothing
    // and opens them.
    void permission_data()
    {
        QTest::addColumn<MicrophoneAuthorization>("authorization");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<bool>("program"); // a settings program starts when asked
        QTest::addColumn<bool>("records");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("opened");
        QTest::addColumn<bool>("settingsShown"); // what the refusal says
        QTest::addColumn<QString>("line");
        QTest::newRow("denied") << MicrophoneAuthorization::denied << false << true << false << 0 << 1 << true
                                << "Mic permission previously denied";
        // The settings are still tried once, but the error must not claim they were shown.
        QTest::newRow("denied, no settings program") << MicrophoneAuthorization::denied << false << false << false << 0
                                                     << 1 << false << "Mic permission previously denied";
        QTest::newRow("restricted") << MicrophoneAuthorization::restricted << false << true << false << 0 << 1 << true
                                    << "Mic permission previously denied";
        QTest::newRow("refused at the prompt") << MicrophoneAuthorization::notDetermined << false << true << false << 1
                                               << 0 << false << "Mic permission denied by user";
        QTest::newRow("granted at the prompt") << MicrophoneAuthorization::notDetermined << true << true << true << 1
                                               << 0 << false << "Mic permission granted";
    }
    void permission()
    {
        QFETCH(MicrophoneAuthorization, authorization);
        QFETCH(bool, grant);
        QFETCH(bool, program);
        QFETCH(bool, records);
        QFETCH(int, asked);
        QFETCH(int, opened);
        QFETCH(bool, settingsShown);
        QFETCH(QString, line);
        input.setAuthorization(authorization);
        grantAtPrompt = grant;
        settingsProgram = program;
        LogCapture log(QStringLiteral("audio-recorder"));
        // The input lives across tests and rows, so its open count is compared with the value from
        // before the start.
        const int opensBefore = input.openCount();
        const auto started = start();
        QCOMPARE(bool(started), records);
        QCOMPARE(permissionAsked, asked);
        QCOMPARE(settingsOpened, opened);
        // Expected in every row: the application is brought forward once whether the start
        // succeeds or not.
        QCOMPARE(activations, 1);
        QCOMPARE(log.matching(line).size(), 1);
        if (records) {
            QCOMPARE(recorder->state(), AudioRecorderState::recording());
            QCoro::waitFor(recorder->cancel());
        } else {
            // The error carries whether the settings really came up, which is what separates the
            // two "denied" rows.
            QCOMPARE(started.error(), AudioRecorderError::permissionDenied(settingsShown));
            QCOMPARE(recorder->state(), AudioRecorderState::denied());
            QCOMPARE(privateFiles(), QStringList());
            QCOMPARE(input.openCount(), opensBefore);
            // The next start begins from idle again.
            input.setAuthorization(MicrophoneAuthorization::authorized);
            QVERIFY(start());
            QCoro::waitFor(recorder->cancel());
        }
    }

    void startWhileRecordingIsRefused()
    {
        QVERIFY(start());
        // Kept to show that the refused start does not swap or drop the file of the running
        // recording.
        const QString file = *recorder->currentFile();
        LogCapture log(QStringLiteral("audio-recorder"));
        const auto again = start();
        QCOMPARE(again.error(), AudioRecorderError::startFailed());
        QCOMPARE(log.lines(), QStringList { QStringLiteral("start() called while not idle (state: recording)") });
        QCOMPARE(recorder->currentFile(), file);
        // The first recording must still take audio and return it after the refusal.
        speak(0.3);
        QVERIFY(QCoro::waitFor(recorder->stop()));
    }

    void noMicrophone()
    {
        input.setDevices({});
        // The default goes too, so neither the list nor the default id leads to a device.
        input.setDefaultID({});
        const auto started = start();
        QCOMPARE(started.error(), AudioRecorderError::startFailed());
        QCOMPARE(recorder->state(), AudioRecorderState::error(QStringLiteral("No microphone is available.")));
        QCOMPARE(privateFiles(), QStringList());
        // A stop now refuses, and the next start first clears the error.
        LogCapture log(QStringLiteral("audio-recorder"));
        QCOMPARE(QCoro::waitFor(recorder->stop()), std::nullopt);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("stop() called when not recording (or already stopping)") });
    }

    void capCallsTheOwnerAndKeepsRecording()
    {
        QVERIFY(start());
        int autoStops = 0;
        recorder->onAutoStop = [&] { ++autoStops; };
        LogCapture log(QStringLiteral("audio-recorder"));
        // Reaching the cap only calls onAutoStop. The recorder does not stop itself, so ending the
        // recording is up to the owner.
        capTimer->elapse();
        QCOMPARE(autoStops, 1);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Auto-stop fired (180s cap)") });
        QCOMPARE(recorder->state(), AudioRecorderState::recording());
        recorder->onAutoStop = nullptr;
        // Started by hand for a second round. The one second is never waited for, as elapse()
        // fires the timer directly.
        capTimer->start(1s);
        capTimer->elapse(); // without a callback the recording goes on
        QCOMPARE(recorder->state(), AudioRecorderState::recording());
        QCoro::waitFor(recorder->cancel());
        capTimer->elapse();
        QCOMPARE(autoStops, 1);
    }

    void cancelDiscardsTheAudio()
    {
        QVERIFY(start());
        speak(0.2);
        now += 1s;
        // A finished recording first, so lastDurationMs holds 1000 and the cancel below can be
        // seen to clear it.
        QVERIFY(QCoro::waitFor(recorder->stop()));
        QCOMPARE(recorder->lastDurationMs(), 1000);

        QVERIFY(start());
        const QString file = *recorder->currentFile();
        LogCapture log(QStringLiteral("audio-recorder"));
        QCoro::waitFor(recorder->cancel());
        QCOMPARE(recorder->state(), AudioRecorderState::idle());
        QCOMPARE(recorder->lastDurationMs(), std::nullopt);
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Recording cancelled (audio discarded)") });
    }

    // A second stop during the first one's tail, and a cancel during a tail.
    void stopsThatOverlapTheTail()
    {
        QVERIFY(start());
        speak(0.5);
        tail.hold = true;
        // The task begins running when it is called, so the first stop is already in its tail when
        // the second one is made.
        auto first = recorder->stop();
        LogCapture log(QStringLiteral("audio-recorder"));
        // Must return without entering the tail. The tail is still held, so a second wait there
        // would never end.
        QCOMPARE(QCoro::waitFor(recorder->stop()), std::nullopt);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("stop() called when not recording (or already stopping)") });
        tail.release();
        const auto bytes = QCoro::waitFor(std::move(first));
        QVERIFY(bytes);
        checkRecording(*bytes, 0.5);

        QVERIFY(start());
        speak(0.2);
        auto stopping = recorder->stop();
        log.reset();
        // The tail is still held from above, so the cancel has to finish without waiting for the
        // pending stop.
        QCoro::waitFor(recorder->cancel());
        tail.release();
        // The stop wakes up after the cancel, finds its recording gone and returns nothing,
        // logging its own line after the cancel's.
        QCOMPARE(QCoro::waitFor(std::move(stopping)), std::nullopt);
        QCOMPARE(log.lines(),
            QStringList({ QStringLiteral("Recording cancelled (audio discarded)"),
                QStringLiteral("Recording ended during the stop tail — no audio to return") }));
        QCOMPARE(recorder->state(), AudioRecorderState::idle());
    }

    // A microphone that drops out mid-recording: the audio until then is handed to the
    // owner as an interrupted recording, the owner is told to stop, the stop returns
    // nothing and no file is left.
    void failureMidRecordingKeepsThePartialAudio_data()
    {
        QTest::addColumn<bool>("duringTail");
        QTest::newRow("while recording") << false;
        QTest::newRow("during the stop's tail") << true;
    }
    void failureMidRecordingKeepsThePartialAudio()
    {
        QFETCH(bool, duringTail);
        QVERIFY(start());
        std::optional<InterruptedRecording> kept;
        int autoStops = 0;
        recorder->onInterruptedCapture = [&](InterruptedRecording r) {
            // Fails if the same failure hands over the audio twice.
            QVERIFY(!kept);
            kept = std::move(r);
        };
        recorder->onAutoStop = [&] { ++autoStops; };
        speak(0.8);
        const QString file = *recorder->currentFile();

        // Filled in one row only. The task is kept so that its result can be collected after the
        // failure.
        std::optional<QCoro::Task<std::optional<QByteArray>>> stopping;
        if (duringTail) {
            tail.hold = true;
            stopping.emplace(recorder->stop());
        }
        input.unplug("mic");
        QTRY_VERIFY(kept);
        QCOMPARE(kept->failure, MicCaptureError::deviceDisconnected(QStringLiteral("Desk Mic")));
        // 64 ms is the length of one AAC frame of 1024 samples at 16 kHz.
        QVERIFY(std::abs(kept->durationMs - 800) <= 64);
        checkRecording(kept->audio, 0.8);
        QCOMPARE(recorder->state(), AudioRecorderState::error(QStringLiteral("Microphone disconnected: Desk Mic")));
        // The owner hears of the failure through the same callback as the cap, once, even if a
        // stop is already waiting.
        QCOMPARE(autoStops, 1);
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(recorder->currentLevel(), 0.0f);

        if (duringTail) {
            // The held stop resumes only now, well after the failure was dealt with, and must not
            // return the audio a second time.
            tail.release();
            QCOMPARE(QCoro::waitFor(std::move(*stopping)), std::nullopt);
        } else {
            QCOMPARE(QCoro::waitFor(recorder->stop()), std::nullopt);
        }
    }

    // The recorder destroyed while its start waits for the capture, or while its stop
    // waits out the tail: the waiting call ends with nothing, the capture is closed
    // and no file is left (cleanup checks the private folder).
    void destroyedWhileAStartOrAStopWaits()
    {
        auto starting = recorder->start(); // waits for the capture session
        // The recorder goes while the coroutine of its start() is suspended. The task in starting
        // outlives it and must still finish with an error.
        recorder.reset();
        const auto started = QCoro::waitFor(std::move(starting));
        QVERIFY(!started);
        QCOMPARE(started.error(), AudioRecorderError::startFailed());
        // Either no stream was ever opened or it has been stopped. Closing may take turns of the
        // event loop, hence the polling.
        QTRY_VERIFY(!input.lastStream() || !input.lastStream()->isRunning());
        QCOMPARE(privateFiles(), QStringList());

        // Also renews capTimer, whose timer went with the first recorder.
        makeRecorder();
        QVERIFY(start());
        speak(0.2);
        tail.hold = true;
        auto stopping = recorder->stop();
        recorder.reset();
        // Released after the recorder is gone, so the stop resumes without an object behind it and
        // has to end without touching one.
        tail.release();
        QCOMPARE(QCoro::waitFor(std::move(stopping)), std::nullopt);
        QCOMPARE(privateFiles(), QStringList());
    }

    // A failure before anything was captured has nothing to keep.
    void failureBeforeAnyAudio()
    {
        QVERIFY(start());
        bool called = false;
        recorder->onInterruptedCapture = [&](InterruptedRecording) { called = true; };
        // Sent before any samples were pushed, so there is no partial audio to hand over.
        emit input.lastStream()->runtimeError(QStringLiteral("device busy"));
        QTRY_COMPARE(
            recorder->state(), AudioRecorderState::error(QStringLiteral("Microphone capture failed: device busy")));
        // Checked after the error state was reached, when the failure has been handled and a wrong
        // call would have been seen.
        QVERIFY(!called);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AudioRecorder)

} // namespace AudioRecorderTests

#include "tst_AudioRecorder.moc"
