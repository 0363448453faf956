// The microphone test on the real main window, over the session's audio server: a
// pipe source's tone, the null source, and a refused microphone. With
// QUORVIK_SCREENSHOT_DIR set, each state is kept in both themes.
#include "Views/Modals/RebindWindow.h"
#include "support/TestEntry.h"

namespace TestMicModalTests {

using namespace quorvik;
using namespace quorvik::test;
using Window = RebindWindow;

class tst_TestMicModal : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // A tone of RMS 0.1 on a pipe source reads -4 dB and a good level; the null source
    // reads too quiet; closing leaves the monitor idle.
    void theMicrophoneTest_data() { themes(); }
    void theMicrophoneTest()
    {
        QFETCH(bool, dark);
        PipeSources sources;
        const QString fifo = sources.load(QStringLiteral("quorvik_testmic"), QStringLiteral("s16le"), 16000, 1);
        QTRY_VERIFY(qtSees(QStringLiteral("quorvik_testmic")));
        PipeSourceFeeder feeder(fifo, 16000, 1, false, 0.1 * std::numbers::sqrt2);
        Window t(dark, std::make_unique<PulseAudioInput>());
        t.f.defaults->setValue(SettingsKeys::micDeviceID, QStringLiteral("quorvik_testmic"));
        QVERIFY(t.open());
        t.root().presentModal(ModalKind::testMic());
        QTRY_VERIFY(t.settled());
        QTRY_COMPARE_WITH_TIMEOUT(t.monitor->state(), MicState::running, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(t.text(QStringLiteral("testMic.readout")), QStringLiteral("-4 dB"), 10000);
        QCOMPARE(t.text(QStringLiteral("testMic.verdict")), QStringLiteral("level looks good"));
        // The bars fill from the right as readings come in.
        auto* model = t.model<TestMicModel>(QStringLiteral("modal.testMic"));
        QVERIFY(model);
        QTRY_VERIFY(model->history().first() > 0.5f);
        t.keep(QStringLiteral("test-mic-good"), dark);
        t.click(QStringLiteral("testMic.done"));
        QTRY_VERIFY(!t.root().modalShown());
        QCOMPARE(t.monitor->state(), MicState::idle);

        t.f.defaults->setValue(SettingsKeys::micDeviceID, QStringLiteral("null_source"));
        t.root().presentModal(ModalKind::testMic());
        QTRY_VERIFY(t.settled());
        QTRY_COMPARE_WITH_TIMEOUT(t.monitor->state(), MicState::running, 10000);
        QTRY_COMPARE(t.text(QStringLiteral("testMic.verdict")), QStringLiteral("too quiet — speak up or move closer"));
        t.keep(QStringLiteral("test-mic-quiet"), dark);
        t.root().closeModal();
        QTRY_COMPARE(t.monitor->state(), MicState::idle);
    }

    // A refused microphone: the verdict and what to do about it.
    void aDeniedMicrophone_data() { themes(); }
    void aDeniedMicrophone()
    {
        QFETCH(bool, dark);
        auto fake = std::make_unique<FakeAudioInput>();
        fake->setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        fake->setDefaultID("mic");
        fake->setAuthorization(MicrophoneAuthorization::denied);
        fake->setOpenFailure(QStringLiteral("access refused"));
        Window t(dark, std::move(fake));
        QVERIFY(t.open());
        t.root().presentModal(ModalKind::testMic());
        QTRY_VERIFY(t.settled());
        QTRY_COMPARE(t.monitor->state(), MicState::denied);
        QCOMPARE(t.text(QStringLiteral("testMic.verdict")), QStringLiteral("permission denied"));
        QQuickItem* denied = t.f.item(QStringLiteral("testMic.denied"));
        QVERIFY(visibleOnScreen(denied));
        QCOMPARE(denied->property("text").toString(), TestMicModel::deniedText());
        t.keep(QStringLiteral("test-mic-denied"), dark);
        t.input.keys({ XK_Escape });
        QTRY_VERIFY(!t.root().modalShown());
        QCOMPARE(t.monitor->state(), MicState::idle);
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_TestMicModal, runOnOwnDesktop<tst_TestMicModal>)

} // namespace TestMicModalTests

#include "tst_TestMicModal.moc"
