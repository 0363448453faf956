/*
 * Runs a capture session against a fake audio input and checks it from start through delivery to
 * stop, including failures, the recording tail and the loss of the session midway. Stream calls
 * and buffers pass through a capture queue on another thread, so many checks poll instead of
 * reading once. The tests steer the fake stream by hand and replace the tail's timer with one they
 * release themselves. Owner collects what the session hands out. The input, tail and owner live
 * for the whole run, and init() puts them back into a known state before each test.
 */
#include "Audio/MicCaptureSession.h"
#include "Config/UserDefaults.h"
#include "support/FakeAudioInput.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <atomic>
#include <mutex>

namespace MicCaptureSessionTests {

using namespace quorvik;
using namespace std::chrono_literals;
using quorvik::test::FakeAudioInput;
using quorvik::test::FakeCaptureStream;
using quorvik::test::LogCapture;

namespace {
// A tail that lasts until the test releases it.
class ManualSleep : public QObject {
    Q_OBJECT
public:
    // Counts how often the session asked for a tail, which lets tests show that none was begun.
    int calls = 0;
    // Wakes only a tail that is already waiting. A release sent earlier is not remembered.
    void release() { emit released(); }
signals:
    void released();
};

// A QCoro task runs at once up to its first suspension, so the count has already risen when the
// session's call returns. Tests can therefore check it without running the event loop.
QCoro::Task<> waitForRelease(ManualSleep* sleep)
{
    ++sleep->calls;
    co_await qCoro(sleep, &ManualSleep::released);
}

// What the owner of a capture sees.
struct Owner {
    // Buffers arrive on the capture thread while the test thread reads the results, so the
    // handlers and the counting accessors all take this lock.
    mutable std::mutex mutex;
    // Holds the first sample of each buffer, which is enough to tell buffers of different levels
    // apart and to check their order.
    std::vector<float> firstSamples;
    int buffers = 0;
    // Tests read this without the lock, but only after bufferCount() has shown that the buffer
    // arrived.
    QString bufferThread;
    QList<MicCaptureError> failures;

    // The handler keeps a pointer to this Owner, which must outlive the session's use of it.
    MicCaptureSession::BufferHandler onBuffer()
    {
        return [this](AudioPCMBuffer b) {
            std::lock_guard lock(mutex);
            ++buffers;
            bufferThread = QThread::currentThread()->objectName();
            firstSamples.push_back(b.channels.front().front());
        };
    }
    MicCaptureSession::FailureHandler onFailure()
    {
        return [this](const MicCaptureError& e) {
            std::lock_guard lock(mutex);
            failures.append(e);
        };
    }
    int bufferCount() const
    {
        std::lock_guard lock(mutex);
        return buffers;
    }
    // Returns a copy, so the caller can compare it after the lock is gone.
    QList<MicCaptureError> failureList() const
    {
        std::lock_guard lock(mutex);
        return failures;
    }
};

const std::vector<float> tone(int n, float level)
{
    std::vector<float> s(static_cast<size_t>(n));
    // The wave starts at +level, so the first sample that Owner records is the level itself when
    // no gain is applied.
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = i % 2 ? -level : level;
    return s;
}
} // namespace

class tst_MicCaptureSession : public QObject {
    Q_OBJECT
    FakeAudioInput input;
    std::unique_ptr<UserDefaults> defaults;
    ManualSleep tail;
    std::unique_ptr<MicCaptureSession> session;
    Owner owner;

    // A finished start() does not yet mean a running stream, because the stream's own start is
    // still queued. Waiting for isRunning() keeps later pushes from coming too early.
    void startCapture()
    {
        auto started = QCoro::waitFor(session->start(owner.onFailure(), owner.onBuffer()));
        QVERIFY(started.has_value());
        QTRY_VERIFY(input.lastStream() && input.lastStream()->isRunning());
    }
    // At 16 kHz, 160 samples are 10 ms of sound.
    void push(float level) { input.lastStream()->pushSamples(tone(160, level)); }

private slots:
    void init()
    {
        defaults = UserDefaults::makeTemporary();
        input.setDevices(
            { FakeAudioInput::makeDevice("mic", "Desk Mic"), FakeAudioInput::makeDevice("usb", "USB Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
        input.setOpenFailure({});
        tail.calls = 0;
        // The injected sleep ignores the duration it is given, so a tail of 150 ms lasts exactly
        // until tail.release().
        session = std::make_unique<MicCaptureSession>(
            "dictation", input, *defaults, [this](std::chrono::milliseconds) { return waitForRelease(&tail); });
        owner.failures.clear();
        owner.buffers = 0;
        owner.firstSamples.clear();
    }
    // The session has to go before init() replaces the settings and clears the owner for the next
    // test. The pointer may already be null, since one test drops the session itself.
    void cleanup()
    {
        if (session)
            session->stop();
        session.reset();
    }

    void buffersArriveOnTheCaptureQueue()
    {
        // There is no device name until a capture has been set up. After a stop, the last name
        // remains readable, as checked below.
        QCOMPARE(session->activeDeviceName(), QString("unknown"));
        LogCapture logs("audio-device");
        startCapture();
        push(0.9f);
        QTRY_COMPARE(owner.bufferCount(), 1);
        QCOMPARE(owner.bufferThread, QString("com.quorvik.mic-capture.dictation"));
        QTRY_COMPARE(logs.matching("capture started on 'Desk Mic' → 16000 Hz mono float32 (config ").size(), 1);
        QCOMPARE(session->stop(), std::nullopt);
        QCOMPARE(logs.matching("[dictation] capture stopped").size(), 1);
        QCOMPARE(session->activeDeviceName(), QString("Desk Mic"));
        // stop() returns before the stream has been stopped on the capture queue, hence the
        // polling.
        QTRY_COMPARE(input.lastStream()->stopCount(), 1);
    }

    void stopRightAfterStartStillStopsTheStream()
    {
        QVERIFY(QCoro::waitFor(session->start(owner.onFailure(), owner.onBuffer())).has_value());
        session->stop(); // the queued start runs first, then the stop
        QTRY_COMPARE(input.lastStream()->stopCount(), 1);
        // Exactly one start shows that the queued start was carried out and not skipped in favour
        // of the stop.
        QCOMPARE(input.lastStream()->startCount(), 1);
        QVERIFY(!input.lastStream()->isRunning());
    }

    void firstFailureOfAGenerationWinsOnce()
    {
        startCapture();
        LogCapture logs("audio-device");
        // Unplugging the device comes first, so the two stream signals that follow must neither
        // replace this failure nor reach the owner.
        input.unplug("mic");
        emit input.lastStream()->runtimeError("the audio stream stopped delivering data");
        emit input.lastStream()->interrupted();
        QCOMPARE(owner.failureList(), QList { MicCaptureError::deviceDisconnected("Desk Mic") });
        QCOMPARE(logs.lines(LogSeverity::error), QStringList { "[dictation] Microphone disconnected: Desk Mic" });
        QCOMPARE(session->lastFailure(), MicCaptureError::deviceDisconnected("Desk Mic"));
        QCOMPARE(session->stop(), MicCaptureError::deviceDisconnected("Desk Mic"));
        // After the generation closed: nothing is accepted, the failure stays readable.
        emit input.lastStream()->runtimeError("late");
        QCOMPARE(owner.failureList().size(), 1);
        QCOMPARE(logs.lines(LogSeverity::error).size(), 1);
        QCOMPARE(session->lastFailure(), MicCaptureError::deviceDisconnected("Desk Mic"));
        // The first stop() handed over the failure and closed the generation. A second one has
        // nothing to close and returns nothing, although lastFailure() still remembers.
        QCOMPARE(session->stop(), std::nullopt);
    }

    void failureKinds_data()
    {
        QTest::addColumn<int>("trigger");
        QTest::addColumn<MicCaptureError>("expected");
        QTest::newRow("runtime error without detail") << 0 << MicCaptureError::runtimeFailure("unknown error");
        QTest::newRow("suspended stream") << 1 << MicCaptureError::interrupted();
        QTest::newRow("stream lost its device") << 2 << MicCaptureError::deviceDisconnected("Desk Mic");
        QTest::newRow("refused buffer") << 3 << MicCaptureError::sampleDeliveryFailed("unexpected PCM format");
    }
    void failureKinds()
    {
        QFETCH(int, trigger);
        QFETCH(MicCaptureError, expected);
        startCapture();
        FakeCaptureStream* stream = input.lastStream();
        switch (trigger) {
        case 0:
            // An empty detail is replaced by "unknown error" before the owner sees it.
            emit stream->runtimeError(QString());
            break;
        case 1:
            emit stream->interrupted();
            break;
        case 2:
            emit stream->deviceLost();
            break;
        case 3: {
            // The samples are fine and only the stated rate is changed, so the refusal comes from
            // the sink's format check.
            CapturedAudioBuffer wrong = test::canonicalBuffer(tone(160, 0.5f));
            wrong.format->sampleRate = 48000;
            stream->push(wrong);
            break;
        }
        }
        // A refused buffer is noticed on the capture queue and reported from there, so the result
        // may take a moment.
        QTRY_COMPARE(owner.failureList(), QList { expected });
        QCOMPARE(session->stop(), expected);
    }

    // Only the loss of the device in use may end a capture.
    void anotherDeviceGoingAwayIsIgnored()
    {
        startCapture();
        input.unplug("usb");
        QVERIFY(owner.failureList().isEmpty());
        QCOMPARE(session->stop(), std::nullopt);
    }

    void tailDeliversEverythingQueuedThenNothing()
    {
        startCapture();
        LogCapture logs("audio-device");
        // Quiet enough to pass the gain stage untouched, so each buffer is recognisable.
        push(0.001f);
        // The call returns while the tail is still waiting, so the test can go on feeding the
        // stream before it awaits the result.
        auto stopping = session->stopAfterTail(150ms);
        QCOMPARE(tail.calls, 1);
        push(0.0015f); // recording goes on during the tail
        push(0.002f);
        test::FakeCaptureStream* stream = input.lastStream();
        // This buffer is the fourth one expected below. It arrives only if the stop also collects
        // what the stream still holds.
        stream->holdPending(test::canonicalBuffer(tone(160, 0.0025f))); // captured, not yet handed over
        tail.release();
        QCOMPARE(QCoro::waitFor(stopping), std::nullopt);
        QCOMPARE(owner.bufferCount(), 4);
        // The order matters as much as the count: one buffer from before the stop, two from the
        // tail, then the one held back.
        QCOMPARE(owner.firstSamples, (std::vector<float> { 0.001f, 0.0015f, 0.002f, 0.0025f }));
        stream->pushSamples(tone(160, 0.9f));
        QTRY_COMPARE(stream->stopCount(), 1);
        // Without this wait the count could still be 4 merely because the late buffer had not
        // arrived yet.
        stream->waitUntilDelivered(); // the late buffer reached the session, which dropped it
        QCOMPARE(owner.bufferCount(), 4);
        QCOMPARE(logs.matching(
                         QRegularExpression("^\\[dictation\\] capture stopped after \\d+ ms tail \\(drain \\d+ ms\\)$"))
                     .size(),
            1);
    }

    void noTailAfterAFailure()
    {
        startCapture();
        emit input.lastStream()->interrupted();
        // Nobody releases the tail here, so this would hang if the session waited for one after a
        // failure.
        QCOMPARE(QCoro::waitFor(session->stopAfterTail(150ms)), MicCaptureError::interrupted());
        QCOMPARE(tail.calls, 0);
    }

    void noTailWhenNotCapturing()
    {
        LogCapture logs("audio-device");
        QCOMPARE(QCoro::waitFor(session->stopAfterTail(150ms)), std::nullopt);
        QCOMPARE(session->stop(), std::nullopt);
        QCOMPARE(tail.calls, 0);
        // Stopping an idle session leaves no line in the log at all.
        QVERIFY(logs.lines().isEmpty());
    }

    void stopOrRestartDuringTheTailOwnsTheSession_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("stop") << false;
        QTest::newRow("new start") << true;
    }
    void stopOrRestartDuringTheTailOwnsTheSession()
    {
        QFETCH(bool, restart);
        startCapture();
        // The first round ends in a failure, to show that the session can be started again
        // afterwards and that the old failure does not leak into the next result.
        emit input.lastStream()->deviceLost();
        auto first = session->stopAfterTail(150ms);
        QCOMPARE(tail.calls, 0); // a failed capture has no tail
        QCOMPARE(QCoro::waitFor(first), MicCaptureError::deviceDisconnected("Desk Mic"));

        startCapture();
        LogCapture logs("audio-device");
        auto stopping = session->stopAfterTail(150ms);
        QCOMPARE(tail.calls, 1);
        // Either branch takes the session over while the old tail is still waiting. When that tail
        // ends it must find itself superseded and leave the session alone.
        if (restart) {
            startCapture();
        } else {
            QCOMPARE(session->stop(), std::nullopt);
        }
        tail.release();
        // The superseded stop still completes, with no failure, so its caller is not left waiting.
        QCOMPARE(QCoro::waitFor(stopping), std::nullopt);
        QCOMPARE(logs.matching(QRegularExpression("^\\[dictation\\] tail superseded after \\d+ ms — a stop or restart "
                                                  "during it already owns the session$"))
                     .size(),
            1);
        // After a restart this buffer must be delivered. Had the old tail closed the new capture,
        // the count would stay at 0.
        push(0.9f);
        if (restart)
            QTRY_COMPARE(owner.bufferCount(), 1); // the new capture is untouched by the old tail
    }

    // An owner may let go of its session while one of its operations waits for the
    // capture queue or the tail; the operation then ends without touching the session.
    void droppedWhileAnOperationWaits_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("start") << "start";
        QTest::newRow("prewarm") << "prewarm";
        QTest::newRow("tail") << "tail";
        QTest::newRow("drain after the tail") << "drain";
    }
    void droppedWhileAnOperationWaits()
    {
        QFETCH(QString, operation);
        if (operation == "start") {
            auto starting = session->start(owner.onFailure(), owner.onBuffer());
            // The start is still waiting for the capture queue. With its session gone it has to
            // report an interruption instead of success.
            session.reset();
            const auto started = QCoro::waitFor(starting);
            QVERIFY(!started);
            QCOMPARE(started.error(), MicCaptureError::interrupted());
        } else if (operation == "prewarm") {
            auto prewarming = session->prewarm();
            session.reset();
            QCoro::waitFor(prewarming);
        } else {
            startCapture();
            auto stopping = session->stopAfterTail(150ms);
            if (operation == "drain") {
                // Ending the tail before the session is dropped moves the operation on to its
                // second wait, the one for queued deliveries.
                tail.release();
                QCoreApplication::processEvents(); // the tail ends: now waiting for the queued deliveries
            }
            session.reset();
            // Here the order is reversed: the session is already gone when the tail ends, so the
            // operation resumes with nothing left to stop.
            if (operation == "tail")
                tail.release();
            QCOMPARE(QCoro::waitFor(stopping), std::nullopt);
        }
        QVERIFY(!session);
    }

    // The tail is waited out on a precise timer: a coarse one ends up to 5 % early.
    void standardTailIsNeverCutShort()
    {
        // No sleep is passed in, so this session waits on its real timer.
        MicCaptureSession precise("tail", input, *defaults);
        // A timer that fires early does not do so every time, so the measurement is repeated.
        for (int i = 0; i < 6; ++i) {
            QVERIFY(QCoro::waitFor(precise.start(owner.onFailure(), owner.onBuffer())).has_value());
            QTRY_VERIFY(input.lastStream() && input.lastStream()->isRunning());
            // The clock starts before the tail is requested, and the cast to milliseconds rounds
            // down. An early end therefore cannot be hidden by rounding.
            const auto started = std::chrono::steady_clock::now();
            QCOMPARE(QCoro::waitFor(precise.stopAfterTail(MicCaptureSession::standardTail)), std::nullopt);
            const auto took
                = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            QVERIFY2(took >= MicCaptureSession::standardTail, qPrintable(QString::number(took.count())));
        }
    }

    void prewarmNeedsPermission_data()
    {
        QTest::addColumn<MicrophoneAuthorization>("authorization");
        QTest::newRow("not determined") << MicrophoneAuthorization::notDetermined;
        QTest::newRow("restricted") << MicrophoneAuthorization::restricted;
        QTest::newRow("denied") << MicrophoneAuthorization::denied;
    }
    void prewarmNeedsPermission()
    {
        QFETCH(MicrophoneAuthorization, authorization);
        input.setAuthorization(authorization);
        // The input is shared by all tests and init() does not reset this count, so only the
        // difference is meaningful.
        const int opens = input.openCount();
        LogCapture logs("audio-device");
        QCoro::waitFor(session->prewarm());
        QCOMPARE(logs.lines(), QStringList { "[dictation] prewarm skipped — mic permission not granted yet" });
        // Without permission the device must not even be opened.
        QCOMPARE(input.openCount(), opens);
    }

    void configurationIsKeptUntilTheDeviceChanges()
    {
        const int opens = input.openCount();
        LogCapture logs("audio-device");
        QCoro::waitFor(session->prewarm());
        QCOMPARE(logs.matching(QRegularExpression("^\\[dictation\\] pre-warmed on 'Desk Mic' in \\d+ ms$")).size(), 1);
        QCoro::waitFor(session->prewarm());
        startCapture();
        // Two prewarms and a start share one opened stream, so the count rises by one only.
        QCOMPARE(input.openCount(), opens + 1);
        QCOMPARE(logs.matching("verified session input").size(), 1);
        session->stop();

        // The stored choice takes precedence over the default device, which is still "mic". The
        // kept configuration no longer fits, so the next start opens a second stream.
        defaults->setValue("mic.deviceID", "usb");
        startCapture();
        QCOMPARE(input.openCount(), opens + 2);
        QCOMPARE(logs.matching("[dictation] verified session input is 'USB Mic'").size(), 1);
        QCOMPARE(session->activeDeviceName(), QString("USB Mic"));
    }

    void startFailures_data()
    {
        QTest::addColumn<bool>("noDevice");
        QTest::addColumn<MicCaptureError>("error");
        QTest::addColumn<QString>("line");
        QTest::newRow("no device") << true << MicCaptureError::noDevice() << "[dictation] no microphone available";
        QTest::newRow("cannot open") << false << MicCaptureError::configurationFailed()
                                     << "[dictation] could not open 'Desk Mic': busy";
    }
    void startFailures()
    {
        QFETCH(bool, noDevice);
        QFETCH(MicCaptureError, error);
        QFETCH(QString, line);
        // An empty device list fails before anything is opened, while "busy" makes the opening
        // itself fail. The two must give different errors and log lines.
        if (noDevice)
            input.setDevices({});
        else
            input.setOpenFailure("busy");
        LogCapture logs("audio-device");
        auto started = QCoro::waitFor(session->start(owner.onFailure(), owner.onBuffer()));
        QVERIFY(!started);
        QCOMPARE(started.error(), error);
        QCOMPARE(logs.lines(LogSeverity::error), QStringList { line });
        // A start that failed leaves no capture behind, so stop() has no failure to return and
        // logs nothing.
        QCOMPARE(session->stop(), std::nullopt);
        QVERIFY(logs.matching("capture stopped").isEmpty());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_MicCaptureSession)

} // namespace MicCaptureSessionTests

#include "tst_MicCaptureSession.moc"
