/*
 * Tests the microphone check's model over a fake audio input and a clock the test sets by hand.
 * The voice rule and the readout are fed levels directly, so they need no capture. The later tests
 * switch the model active and wait for the meter to start or be refused, which happens
 * asynchronously and so is polled for.
 */
#include "Audio/Meters/MicLevelMeter.h"
#include "Config/UserDefaults.h"
#include "Views/Screens/Onboarding/MicCheckModel.h"
#include "support/FakeAudioInput.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace MicCheckModelTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;
// Levels with the milliseconds since the first.
using Levels = QList<QPair<int, float>>;

class tst_MicCheckModel : public QObject {
    Q_OBJECT

    FakeAudioInput input;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    // The meter gets a pointer to this, so a test's starts are tracked here and not in the
    // process-wide MeteringLaunch::shared().
    MeteringLaunch launch;
    ContinuousInstant now { 100s };

    // The clock reads the fixture's `now` at every call, so assigning to it moves time for a model
    // that already exists.
    std::unique_ptr<MicCheckModel> make()
    {
        MicLevelMeter::Collaborators c;
        c.launch = &launch;
        auto meter = std::make_shared<MicLevelMeter>(input, *defaults, std::move(c));
        return std::make_unique<MicCheckModel>(std::move(meter), nullptr, [this] { return now; });
    }

private slots:
    void init()
    {
        // Qt Test runs init before each test function and each data row, so a refusal or a moved
        // clock from one does not reach the next.
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
        launch = MeteringLaunch {};
        now = ContinuousInstant(100s);
    }

    // Each case: levels with the milliseconds since the first, and whether the voice
    // counts as heard after them.
    void voiceRule_data()
    {
        QTest::addColumn<Levels>("levels");
        QTest::addColumn<bool>("heard");
        using L = Levels;
        // The threshold is exclusive: four levels of exactly 0.11 over 400 ms do not count, while
        // 0.1101 in the next row does.
        QTest::newRow("0.11 is not voiced")
            << L { { 0, 0.11f }, { 100, 0.11f }, { 200, 0.11f }, { 400, 0.11f } } << false;
        QTest::newRow("0.1101 is") << L { { 0, 0.1101f }, { 100, 0.2f }, { 200, 0.1101f }, { 400, 0.2f } } << true;
        // Four voiced levels are there, but the last comes 300 ms after the first, short of 0.35
        // s.
        QTest::newRow("four within 0.35 s") << L { { 0, 0.5f }, { 100, 0.6f }, { 200, 0.5f }, { 300, 0.6f } } << false;
        // Quiet levels do not restart the count or the time: the voiced level at 700 ms completes
        // what began at 0.
        QTest::newRow("four within 0.35 s, quiet, then one more") << L { { 0, 0.5f }, { 100, 0.6f }, { 200, 0.5f },
            { 300, 0.6f }, { 400, 0.0f }, { 500, 0.05f }, { 600, 0.0f }, { 700, 0.5f } }
                                                                  << true;
        // Time alone is not enough. At 900 ms the span is long past, but that level is quiet, so
        // nothing confirms.
        QTest::newRow("four within 0.35 s, quiet after")
            << L { { 0, 0.5f }, { 100, 0.6f }, { 200, 0.5f }, { 300, 0.6f }, { 400, 0.0f }, { 900, 0.05f } } << false;
        // The fourth voiced level may come after a pause: three by 100 ms, then one at 900 ms,
        // makes four over 0.9 s.
        QTest::newRow("three, a pause, a fourth")
            << L { { 0, 0.5f }, { 50, 0.6f }, { 100, 0.5f }, { 150, 0.0f }, { 900, 0.4f } } << true;
    }
    void voiceRule()
    {
        QFETCH(Levels, levels);
        QFETCH(bool, heard);
        auto model = make();
        const ContinuousInstant start = now;
        // The times are offsets from `start`, not steps, so `now` is set afresh for each level and
        // does not add up.
        for (const auto& [ms, level] : levels) {
            now = start + std::chrono::milliseconds(ms);
            model->noteLevel(level);
        }
        QCOMPARE(model->didHearVoice(), heard);
        // The history keeps a fixed length of 36 with the newest level last, even after as few as
        // four levels.
        QCOMPARE(model->history().size(), 36);
        QCOMPARE(model->history().last(), levels.last().second);
    }

    void readout_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<QList<float>>("history");
        QTest::addColumn<QString>("readout");
        // The number comes from the level, as level × 50 − 50: 0.5 gives -25. The word comes from
        // the history's recent peak, here 0.4.
        QTest::newRow("clean") << 0.5f << QList<float> { 0.0f, 0.4f, 0.2f } << "-25 dB \u00b7 clean";
        // 0.995 gives -0.25, which rounds to zero and must print as "0", not "-0".
        QTest::newRow("just under full scale") << 0.995f << QList<float> { 0.995f } << "0 dB \u00b7 clean";
        QTest::newRow("silence") << 0.0f << QList<float>(36, 0.0f) << "-50 dB \u00b7 quiet";
        // A peak of exactly 0.15 is still quiet, and the current level of 0.2 does not change
        // that.
        QTest::newRow("at the clean line") << 0.2f << QList<float> { 0.15f } << "-40 dB \u00b7 quiet";
        // Nine entries, so the 0.9 falls just outside the last eight and the peak that counts is
        // 0.1.
        QTest::newRow("a peak older than the last 8")
            << 0.1f << QList<float> { 0.9f, 0, 0, 0, 0, 0, 0, 0, 0.1f } << "-45 dB \u00b7 quiet";
        QTest::newRow("no history") << 1.0f << QList<float> {} << "0 dB \u00b7 quiet";
    }
    void readout()
    {
        QFETCH(float, level);
        QFETCH(QList<float>, history);
        QFETCH(QString, readout);
        QCOMPARE(MicCheckModel::readout(level, history), readout);
    }

    // Shown: metering; hidden: stopped, the voice forgotten; a new pane meters again.
    void aSecondVisitMetersAgain()
    {
        auto first = make();
        first->setActive(true);
        QTRY_COMPARE(first->state(), MeterState::metering);
        // Sent once the meter is running, when the capture has a stream to take samples. The level
        // reaches the history later, hence the polling below.
        input.lastStream()->pushSamples(std::vector<float>(1600, 0.5f));
        QTRY_VERIFY(first->history().last() > 0.5f);
        first->setActive(false);
        QCOMPARE(first->state(), MeterState::idle);
        first.reset();

        // Counted after the first model is gone, so the difference of one belongs to the second
        // model alone.
        const int opens = input.openCount();
        auto second = make();
        QCOMPARE(second->history(), QList<float>(36, 0.0f));
        second->setActive(true);
        QTRY_COMPARE(second->state(), MeterState::metering);
        QCOMPARE(input.openCount(), opens + 1);
        second->setActive(false);
    }

    void deniedShowsTheCardAndTheAlertOnce()
    {
        input.setAuthorization(MicrophoneAuthorization::denied);
        auto model = make();
        // Attached before the model is activated, so the first change of the flag is counted.
        QSignalSpy alert(model.get(), &MicCheckModel::showMicAlertChanged);
        model->setActive(true);
        QTRY_VERIFY(model->isDenied());
        QTRY_VERIFY(model->showMicAlert());
        // The start task's end sets the same flag again: still one alert.
        QCoreApplication::processEvents();
        QCOMPARE(alert.size(), 1);
        // Closing the alert changes the flag too, so the count is taken before this. The refusal
        // itself must outlast the alert.
        model->setShowMicAlert(false);
        QVERIFY(model->isDenied());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_MicCheckModel)

} // namespace MicCheckModelTests

#include "tst_MicCheckModel.moc"
