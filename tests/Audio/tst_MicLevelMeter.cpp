/*
 * Drives a microphone level meter through a fake audio input and a scripted permission prompt,
 * then checks its state, its level, its log lines and how often the input was opened. Meters built
 * by makeMeter() share one launch record, so a test can see whether a run was claimed or given
 * back. init() puts the shared fixture back before each test function and data row. Starts are
 * coroutines: a test either waits one out, or holds its task and stops or destroys the meter while
 * the start is suspended.
 */
#include "Audio/Meters/MicLevelMeter.h"
#include "Config/UserDefaults.h"
#include "support/FakeAudioInput.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <cmath>

namespace MicLevelMeterTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The permission prompt, answered when the test says so.
class Prompt : public QObject {
    Q_OBJECT
public:
    // While this is set, ask() suspends until answer() is called; otherwise it finishes without
    // suspending.
    bool hold = false;
    bool grant = true;
    int asked = 0;
    void answer() { emit answered(); }
signals:
    void answered();
};

// The count goes up before any wait, so a prompt still on hold is already counted. The grant is
// read after the wait, so the value at the moment of the answer decides. The coroutine keeps only
// the pointer, so the prompt must outlive the task.
QCoro::Task<bool> ask(Prompt* p)
{
    ++p->asked;
    // The signal is not remembered: an answer() emitted before this wait begins is lost, and the
    // task would never finish.
    if (p->hold)
        co_await qCoro(p, &Prompt::answered);
    co_return p->grant;
}

// Alternates +level and -level so that every sample has the same square and the RMS equals the
// level. For n = 4 and 0.9 the samples are 0.9, -0.9, 0.9, -0.9, each squaring to 0.81, whose mean
// has the root 0.9.
std::vector<float> tone(int n, float level)
{
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = i % 2 ? -level : level;
    return s;
}

} // namespace

class tst_MicLevelMeter : public QObject {
    Q_OBJECT

    FakeAudioInput input;
    // Null until init() fills it, and makeMeter() dereferences it.
    std::unique_ptr<UserDefaults> defaults;
    Prompt prompt;
    // Meters get the address of this member, so init() assigns a fresh value into it instead of
    // replacing the object.
    MeteringLaunch launch;
    int activations = 0;

    // The callbacks capture the fixture and the launch is passed by address, so a meter must not
    // outlive the fixture. Two meters made here compete for the same launch.
    std::unique_ptr<MicLevelMeter> makeMeter()
    {
        MicLevelMeter::Collaborators c;
        c.requestMicAccessOnce = [this] { return ask(&prompt); };
        c.activateApplication = [this] { ++activations; };
        c.launch = &launch;
        return std::make_unique<MicLevelMeter>(input, *defaults, std::move(c));
    }

private slots:
    void init()
    {
        defaults = UserDefaults::makeTemporary();
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
        prompt.hold = false;
        prompt.grant = true;
        prompt.asked = 0;
        activations = 0;
        // A failed check returns from its test function at once and skips the closing stop().
        // Without this reset, a run left open that way would keep the next test's meter off the
        // input.
        launch = MeteringLaunch {};
    }

    // The denied and restricted rows would be granted if the prompt were asked, so a needless
    // question shows up in both the state and the count.
    void permission_data()
    {
        QTest::addColumn<MicrophoneAuthorization>("authorization");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<MeterState>("state");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("line");
        QTest::newRow("denied") << MicrophoneAuthorization::denied << true << MeterState::denied << 0
                                << "Mic permission previously denied";
        QTest::newRow("restricted") << MicrophoneAuthorization::restricted << true << MeterState::denied << 0
                                    << "Mic permission previously denied";
        QTest::newRow("refused at the prompt") << MicrophoneAuthorization::notDetermined << false << MeterState::denied
                                               << 1 << "Mic permission not granted";
        QTest::newRow("granted at the prompt")
            << MicrophoneAuthorization::notDetermined << true << MeterState::metering << 1 << "Mic permission granted";
        QTest::newRow("authorized") << MicrophoneAuthorization::authorized << true << MeterState::metering << 0
                                    << "Mic metering started on 'Desk Mic'";
    }
    void permission()
    {
        QFETCH(MicrophoneAuthorization, authorization);
        QFETCH(bool, grant);
        QFETCH(MeterState, state);
        QFETCH(int, asked);
        QFETCH(QString, line);
        input.setAuthorization(authorization);
        prompt.grant = grant;
        auto meter = makeMeter();
        LogCapture log(QStringLiteral("mic-meter"));
        QCoro::waitFor(meter->start());
        QCOMPARE(meter->state(), state);
        QCOMPARE(prompt.asked, asked);
        // The application is brought forward once for each question and not at all when the
        // permission is already settled.
        QCOMPARE(activations, asked);
        QCOMPARE(log.matching(line).size(), 1);
        QCOMPARE(launch.hasStartedMeteringThisLaunch, state == MeterState::metering);
        meter->stop();
    }

    void levelsAndTheLaunchFlag()
    {
        auto meter = makeMeter();
        // A level of 0 sits at the bottom of the 50 dB scale: 0 * 50 - 50 = -50.
        QCOMPARE(meter->db(), -50.0f);
        QCoro::waitFor(meter->start());
        QCOMPARE(meter->state(), MeterState::metering);
        const int opens = input.openCount();
        LogCapture log(QStringLiteral("mic-meter"));
        QCoro::waitFor(meter->start()); // while metering: nothing at all
        QCOMPARE(log.lines(), QStringList());

        input.lastStream()->pushSamples(tone(1600, 0.9f));
        // The level arrives through the event loop, so the check has to retry. An RMS of 0.9 is
        // about -0.915 dB, which gives (50 - 0.915) / 50, or about 0.982.
        QTRY_VERIFY(meter->level() > 0.9f);
        QCOMPARE(meter->db(), meter->level() * 50.0f - 50.0f);
        // A square wave of 0.9 has an RMS of 0.9: db is its level in dB full scale.
        QVERIFY2(std::abs(meter->db() - 20.0f * std::log10(0.9f)) < 0.01f, qPrintable(QString::number(meter->db())));
        meter->stop();
        // No events run between the stop and this check, so stop() itself must have cleared the
        // level.
        QCOMPARE(meter->level(), 0.0f);
        QCOMPARE(meter->state(), MeterState::idle);

        // A closed run gives the launch back: the next start opens the microphone again
        // (the walkthrough's second visit of its check), while a run still open keeps
        // every other meter off the hardware.
        QVERIFY(!launch.hasStartedMeteringThisLaunch);
        QCoro::waitFor(meter->start());
        QCOMPARE(meter->state(), MeterState::metering);
        QCOMPARE(input.openCount(), opens + 1);
        log.reset();
        // The first meter is still running and holds the shared launch, so this one must end idle
        // with the open count unchanged.
        auto another = makeMeter();
        QCoro::waitFor(another->start());
        QCOMPARE(log.matching("Metering already started once this launch; not touching hardware again").size(), 1);
        QCOMPARE(input.openCount(), opens + 1);
        QCOMPARE(another->state(), MeterState::idle);
        meter->stop();
    }

    // A first start that finds no microphone leaves the launch's run for the next one.
    void aFailedStartLetsTheNextOneTry()
    {
        // Access stays authorized here, so the start gets past the permission and fails only on
        // the missing device.
        input.setDevices({});
        input.setDefaultID({});
        auto meter = makeMeter();
        LogCapture log(QStringLiteral("mic-meter"));
        QCoro::waitFor(meter->start());
        QCOMPARE(meter->state(), MeterState::idle);
        QCOMPARE(log.matching("Failed to start capture: No microphone is available.").size(), 1);
        QVERIFY(!launch.hasStartedMeteringThisLaunch);

        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        QCoro::waitFor(meter->start());
        QCOMPARE(meter->state(), MeterState::metering);
        QVERIFY(launch.hasStartedMeteringThisLaunch);
        meter->stop();
    }

    void stopWinsOverAWaitingStart_data()
    {
        QTest::addColumn<bool>("atThePrompt");
        QTest::newRow("during the permission prompt") << true;
        QTest::newRow("while the capture starts") << false;
    }
    void stopWinsOverAWaitingStart()
    {
        QFETCH(bool, atThePrompt);
        auto meter = makeMeter();
        // This has to come before start(), which looks at the permission and reaches the prompt on
        // its way to its first wait.
        if (atThePrompt) {
            input.setAuthorization(MicrophoneAuthorization::notDetermined);
            prompt.hold = true;
        }
        const int opens = input.openCount();
        auto starting = meter->start(); // runs up to its first wait
        meter->stop();
        // The prompt grants the access here, so only the earlier stop() can keep the meter idle.
        if (atThePrompt)
            prompt.answer();
        QCoro::waitFor(std::move(starting));
        QCOMPARE(meter->state(), MeterState::idle);
        QCOMPARE(meter->level(), 0.0f);
        QVERIFY(!launch.hasStartedMeteringThisLaunch);
        // Stopped at the prompt, the start must never open the input. Stopped later, it may
        // already have opened a stream, so the test asks only that no stream stays running, and
        // retries because the closing may come later.
        if (atThePrompt)
            QCOMPARE(input.openCount(), opens);
        else
            QTRY_VERIFY(!input.lastStream() || !input.lastStream()->isRunning());
        // The run was not used up.
        input.setAuthorization(MicrophoneAuthorization::authorized);
        // In the prompt row the prompt is still on hold. Only the authorized status set just above
        // keeps this start from waiting for an answer nobody gives.
        QCoro::waitFor(meter->start());
        QCOMPARE(meter->state(), MeterState::metering);
        meter->stop();
    }

    // The view that owns the meter may go away while a start waits: the start ends
    // quietly and closes what it opened.
    void aMeterDestroyedWhileItStarts_data()
    {
        QTest::addColumn<bool>("atThePrompt");
        QTest::newRow("during the permission prompt") << true;
        QTest::newRow("while the capture starts") << false;
    }
    void aMeterDestroyedWhileItStarts()
    {
        QFETCH(bool, atThePrompt);
        auto meter = makeMeter();
        if (atThePrompt) {
            input.setAuthorization(MicrophoneAuthorization::notDetermined);
            prompt.hold = true;
        }
        const int opens = input.openCount();
        auto starting = meter->start();
        // The task is held separately from the meter, so the start can still be resumed and waited
        // for once the meter is gone.
        meter.reset();
        if (atThePrompt)
            prompt.answer();
        QCoro::waitFor(std::move(starting));
        if (atThePrompt)
            QCOMPARE(input.openCount(), opens);
        else
            QTRY_VERIFY(!input.lastStream() || !input.lastStream()->isRunning());
        // The launch belongs to the fixture and outlives the meter. Both of its flags must be
        // clear, or a later meter would find a run that nobody owns.
        QVERIFY(!launch.hasStartedMeteringThisLaunch);
        QVERIFY(!launch.startInFlight);
    }

    // What a run sends after it ended never reaches the meter: a level measured and a
    // failure reported before the stop reach the main thread only after it.
    void staleLevelsAndFailuresAreDropped()
    {
        auto meter = makeMeter();
        QCoro::waitFor(meter->start());
        QCOMPARE(meter->state(), MeterState::metering);
        FakeCaptureStream* stream = input.lastStream();
        QVERIFY(stream);
        stream->pushSamples(tone(1600, 0.9f));
        // This waits for the capture queue without turning the main event loop, so the measured
        // level is still pending when stop() is called.
        stream->waitUntilDelivered(); // measured on the capture queue; its level is on its way
        emit stream->runtimeError(QStringLiteral("late")); // its handling is on its way too
        LogCapture log(QStringLiteral("mic-meter"));
        meter->stop();
        QCoreApplication::sendPostedEvents(); // both arrive now, after the stop
        QCOMPARE(meter->level(), 0.0f);
        QCOMPARE(meter->state(), MeterState::idle);
        // Comparing the whole list proves that the late failure logged nothing, not just that the
        // state stayed idle.
        QCOMPARE(log.lines(), QStringList { "Mic metering stopped" });

        // A failure of the current run stops it.
        launch = MeteringLaunch {};
        QCoro::waitFor(meter->start());
        log.reset();
        emit input.lastStream()->runtimeError(QStringLiteral("gone"));
        // The failure is handled through the event loop, hence the retry. The log must show the
        // failure first and then the stop it causes.
        QTRY_COMPARE(meter->state(), MeterState::idle);
        QCOMPARE(log.lines(),
            QStringList({ "Mic metering failed: Microphone capture failed: gone", "Mic metering stopped" }));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_MicLevelMeter)

} // namespace MicLevelMeterTests

#include "tst_MicLevelMeter.moc"
