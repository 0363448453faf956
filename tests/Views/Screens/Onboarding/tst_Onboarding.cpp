/*
 * Drives the onboarding walkthrough in a real window with X pointer and key input, and reads the
 * results back from QML items, stored defaults, the accessibility tree and screenshots. A
 * Walkthrough builds the services first, then the test opens the window and moves through the
 * steps with its click helpers. Fades, hotkey suppression and metering settle on the event loop,
 * so most checks that follow an action poll for their result. The microphone comes from a fake
 * input, except in the sine test, which uses the session's audio server.
 */
#include "Audio/Meters/MicLevelMeter.h"
#include "Hotkeys/HotkeyService.h"
#include "Linux/Audio/AudioServerMicrophoneAccess.h"
#include "Linux/Audio/PulseAudioInput.h"
#include "Linux/X11/X11KeyTable.h"
#include "Shell/MicPermission.h"
#include "Shell/PermissionsService.h"
#include "Shell/QuorvikAppDelegate.h"
#include "support/FakeAudioInput.h"
#include "support/FakeGlobalHotkeys.h"
#include "support/FakeKeyEventTap.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/FakeWorkspace.h"
#include "support/MainWindowFixture.h"
#include "support/ManualContinuousTimer.h"
#include "support/PrivateXServer.h"
#include "support/QuorvikPluginImport.h"
#include "support/RunProgram.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

namespace OnboardingTests {

using namespace quorvik;
using namespace quorvik::test;
using Kind = KeyEventTap::Kind;

namespace {

// A microphone for the walkthroughs that do not test it.
std::unique_ptr<AudioInput> deskMicrophone()
{
    // Has one authorized default device, so the microphone step can meter without a sound server.
    auto fake = std::make_unique<FakeAudioInput>();
    fake->setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
    fake->setDefaultID("mic");
    fake->setAuthorization(MicrophoneAuthorization::authorized);
    return fake;
}

// The walkthrough's services as the container wires them, over fakes where the
// desktop cannot run here (global hotkeys, key taps) and over the audio input the test
// chooses.
struct Walkthrough {
    // Declared first and so destroyed last: the hotkey service below is built on its defaults.
    MainWindowFixture f { true, false };
    FakeWorkspace workspace;
    std::unique_ptr<AudioInput> ownedInput;
    // Borrowed from ownedInput, which is declared before the access and permission objects and so
    // outlives them.
    AudioInput* input = nullptr;
    std::shared_ptr<MicrophoneAccess> access;
    std::unique_ptr<MicPermission> micPermission;
    std::unique_ptr<PermissionsService> permissions;
    // Both fakes belong to the hotkey service. These pointers stay valid for as long as `hotkeys`
    // lives.
    FakeGlobalHotkeys* global = nullptr;
    FakeKeyEventTap* askTap = nullptr;
    std::unique_ptr<HotkeyService> hotkeys;
    // Filled by the hotkey callbacks in the order they fire; pressBoth() empties and reads it.
    QStringList fired;

    // `audio` null: a fake desk microphone.
    explicit Walkthrough(std::unique_ptr<AudioInput> audio = nullptr, bool completed = false)
    {
        // Stored before any test opens the window, as it decides what opens: the walkthrough when
        // false, the ready layout when true.
        f.defaults->setValue(QStringLiteral("onboarding.completed"), completed);
        ownedInput = audio ? std::move(audio) : deskMicrophone();
        input = ownedInput.get();
        // The permission is read through the same input the meter captures from, so a fake set to
        // denied shows up as denied in PermissionsService as well.
        access = std::make_shared<AudioServerMicrophoneAccess>(*input);
        micPermission = std::make_unique<MicPermission>(access);
        permissions = std::make_unique<PermissionsService>(
            PermissionsService::Providers { {}, [] { return PermissionStatus::granted; }, {} }, *micPermission,
            workspace, std::make_unique<ManualContinuousTimer>());
        // Takes the first reading now, so that a test can check the microphone's status before it
        // opens the window.
        permissions->refreshNow();
        // The raw pointer has to be taken before the move below, which leaves `g` empty. The same
        // goes for `at`.
        auto g = std::make_unique<FakeGlobalHotkeys>();
        global = g.get();
        auto at = std::make_unique<FakeKeyEventTap>();
        askTap = at.get();
        // The bare-modifier listener gets a tap of its own, so what pressBoth() sends through
        // askTap reaches the Ask listener alone.
        hotkeys = std::make_unique<HotkeyService>(*f.defaults, std::move(g),
            std::make_unique<AskHotkeyListener>(std::move(at)),
            std::make_unique<BareModifierListener>(std::make_unique<FakeKeyEventTap>()));
        hotkeys->registerHotkeys();
        hotkeys->onToggleRecord = [this] { fired << "record"; };
        hotkeys->onBeginAsk = [this] { fired << "ask"; };
        // The lambda holds `this` and hands out raw pointers, so the window using these services
        // has to be gone before the Walkthrough's members are.
        f.addServices = [this](Services& s) {
            s.permissions = permissions.get();
            s.hotkeys = hotkeys.get();
            s.audioInput = input;
            s.micPermission = micPermission.get();
            // X keycodes fit in eight bits. Without the check the cast would wrap a larger scan
            // code onto a real key, 0x132 onto 0x32 for instance.
            s.keyCode = [](quint32 scan) -> std::optional<std::uint16_t> {
                return scan > 0xFF ? std::nullopt : X11KeyTable::keyCode(static_cast<std::uint8_t>(scan));
            };
        };
    }

    // The window goes first; a meter whose start is still opening its capture holds
    // the audio input until that start is over.
    ~Walkthrough()
    {
        // The delegate lets go of the host before the host is destroyed, so it is not left
        // pointing at a dead window.
        QuorvikAppDelegate::setHost(nullptr);
        f.host.reset();
        // qFail records the failure and lets the destructor carry on, so the pending events below
        // are still handled.
        if (!QTest::qWaitFor([] { return !MeteringLaunch::shared().startInFlight; }, 10000))
            QTest::qFail("the meter's start never ended", __FILE__, __LINE__);
        // Delivers what the finished start has queued while the services it may refer to are still
        // alive.
        QCoreApplication::processEvents();
    }

    QString label() const
    {
        // An empty string stands for a missing item, so callers can poll the label before the
        // overlay exists or after it has gone.
        QQuickItem* item = f.item(QStringLiteral("onboarding.stepLabel"));
        return item ? item->property("text").toString() : QString();
    }
    // The record binding and the Ask chord, as the desktop would deliver them.
    QString pressBoth()
    {
        // Entries from an earlier press must not count towards this one.
        fired.clear();
        global->send(1, true);
        global->send(1, false);
        // The order makes the chord: 63 goes down and sets the flag, 49 is tapped while it is
        // held, then 63 is released with no flags left.
        askTap->send(Kind::flagsChanged, 63, KeyEventFlags::function);
        askTap->send(Kind::keyDown, 49, KeyEventFlags::function);
        askTap->send(Kind::keyUp, 49, KeyEventFlags::function);
        askTap->send(Kind::flagsChanged, 63, 0);
        QCoreApplication::processEvents();
        // Gives "record ask" when both fire, and an empty string when both are held back.
        return fired.join(' ');
    }
    bool click(const QString& name)
    {
        // A button fading in is pressed once it is fully there.
        if (!QTest::qWaitFor([&] { return visibleOnScreen(f.item(name)); }, 5000))
            return false;
        // True means that the press was sent, not that it took effect. Callers wait for the
        // outcome themselves.
        XTestInput().click(f.centre(name));
        return true;
    }
    // Continue until the label shows `step` (1-based).
    bool forwardTo(int step)
    {
        // Pads the step to two digits, so 3 gives "STEP 03 / 06". The item shows capitals where
        // the model's stepLabel() has "Step".
        const QString want = QStringLiteral("STEP %1 / 06").arg(step, 2, 10, QLatin1Char('0'));
        // Moves forward only, so `step` must not lie behind the current one. The bound ends the
        // loop if the label is never reached.
        for (int i = 0; i < 6 && label() != want; ++i) {
            const QString before = label();
            if (!click(QStringLiteral("onboarding.forward")))
                return false;
            // Waits for the label to change before looking again; otherwise a slow step could be
            // pressed twice and overshoot.
            if (!QTest::qWaitFor([&] { return label() != before; }, 5000))
                return false;
        }
        return label() == want;
    }
};

bool hasName(const QStringList& tree, const QString& name)
{
    // The tab in front makes this a match on the whole name: "Back" does not match a line whose
    // name merely ends in "Back".
    return std::any_of(tree.begin(), tree.end(), [&](const QString& line) { return line.endsWith('\t' + name); });
}

} // namespace

class tst_Onboarding : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // Holding Right Ctrl on the shortcut step makes it the record key, hold-to-talk.
    void holdingRightCtrlConfirmsTheBinding()
    {
        Walkthrough t;
        QQuickWindow* w = t.f.open();
        QVERIFY(w);
        QTRY_COMPARE(t.label(), QStringLiteral("STEP 01 / 06"));
        QVERIFY(t.forwardTo(2));
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("onboarding.pane.1"))));
        // Synthetic keys go to the focused window, so the hold must not begin before this one is
        // active.
        QTRY_VERIFY(w->isActive());
        XTestInput input;
        input.holdKeys({ XK_Control_R });
        QTRY_COMPARE(t.f.item(QStringLiteral("onboarding.bindingCaption"))->property("text").toString(),
            QStringLiteral("listening…"));
        // The step moves on while the key is still down: it is the hold that confirms, not the
        // release.
        QTRY_COMPARE(t.label(), QStringLiteral("STEP 03 / 06"));
        input.releaseKeys({ XK_Control_R });
        // Compares the exact stored bytes, then the mode, then the binding in the running service,
        // as storing and applying can fail separately.
        QCOMPARE(t.f.defaults->value(QStringLiteral("hotkey.record")).toByteArray(),
            QByteArray("{\"keyCode\":63,\"modifiers\":0}"));
        QCOMPARE(t.f.defaults->stringValue(QStringLiteral("recording.mode")).value_or(QString()),
            QStringLiteral("holdOrDoubleTap"));
        QCOMPARE(t.hotkeys->recordBinding(), (HotkeyBinding { 63, 0 }));
    }

    // While shown the record key and the Ask chord start nothing; hidden to the tray,
    // or after Skip, both work.
    void theShortcutsWaitWhileItIsOnScreen()
    {
        Walkthrough t;
        QQuickWindow* w = t.f.open();
        QVERIFY(w);
        QTRY_COMPARE(t.label(), QStringLiteral("STEP 01 / 06"));
        // Polled, because the suppression follows the window coming on screen and not the call to
        // open().
        QTRY_VERIFY(t.hotkeys->suppressRecordForCapture());
        QCOMPARE(t.pressBoth(), QString());
        // Polling for permissions is tied to the same on-screen state as the suppression, so the
        // two are checked together, here and after hiding.
        QVERIFY(t.permissions->isPolling());

        w->hide();
        QTRY_VERIFY(!t.hotkeys->suppressRecordForCapture());
        QCOMPARE(t.pressBoth(), QStringLiteral("record ask"));
        QVERIFY(!t.permissions->isPolling());
        // Shows the window that was hidden rather than making a new one, which is why `w` is still
        // the one waited for.
        QuorvikAppDelegate::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_VERIFY(t.hotkeys->suppressRecordForCapture());
        QCOMPARE(t.pressBoth(), QString());

        QVERIFY(t.click(QStringLiteral("onboarding.skip")));
        QTRY_VERIFY(t.f.item(QStringLiteral("ready")));
        // Not polled: once the ready layout is there, the suppression must already be off.
        QVERIFY(!t.hotkeys->suppressRecordForCapture());
        QCOMPARE(t.pressBoth(), QStringLiteral("record ask"));
    }

    // Over the ready layout a skip on step 4 stores the step once, before the fade.
    void skipOverTheReadyLayoutStoresTheStepOnce()
    {
        // Starts as already completed, so the overlay has to be shown by hand and lies over the
        // ready layout.
        Walkthrough t(nullptr, true);
        t.f.defaults->setValue(QStringLiteral("onboarding.skipped"), true);
        QQuickWindow* w = t.f.open();
        QVERIFY(w);
        t.f.root()->onboarding()->setShown(true);
        QTRY_COMPARE(t.label(), QStringLiteral("STEP 01 / 06"));
        QQuickItem* overlay = t.f.item(QStringLiteral("onboarding.overlay"));
        QVERIFY(overlay);
        // The layer fades in over 0.18 s; the steps below can be quicker than that, and
        // the skip is judged against the layer fully shown.
        QTRY_COMPARE(overlay->parentItem()->parentItem()->opacity(), 1.0);
        QVERIFY(t.forwardTo(4));
        // One entry for each write of the resume step. Comparing with { 1.0 } therefore checks
        // both that there was one write and that the fade had not begun.
        QList<qreal> opacityWhenStored;
        connect(t.f.defaults.get(), &UserDefaults::changed, this, [&](const QString& key) {
            if (key == QLatin1String("onboarding.resumeStep"))
                opacityWhenStored << overlay->parentItem()->parentItem()->opacity();
        });
        QVERIFY(t.click(QStringLiteral("onboarding.skip")));
        // Waits out the whole fade before the list is compared, so a second write during it would
        // be caught.
        QTRY_VERIFY(!t.f.item(QStringLiteral("onboarding.overlay")));
        QCOMPARE(opacityWhenStored, QList<qreal> { 1.0 });
        // Stored counting from 0, so the step labelled 04 is kept as 3.
        QCOMPARE(t.f.defaults->integerValue(QStringLiteral("onboarding.resumeStep")).value_or(-1), qint64(3));
        QVERIFY(!t.f.root()->onboarding()->isShown());
    }

    // Every step's title and buttons reach the AT-SPI bus; each step is kept in both
    // themes.
    void everyStepReadsOnAtSpiAndIsKept_data() { themes(); }
    void everyStepReadsOnAtSpiAndIsKept()
    {
        QFETCH(bool, dark);
        Walkthrough t;
        t.f.theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
        QQuickWindow* w = t.f.open();
        QVERIFY(w);
        const QStringList states { "welcome", "shortcut", "microphone", "privacy", "ask", "ready" };
        // Steps count from 1 as in the label, while pane names count from 0. On the first pass
        // forwardTo(1) has nothing to press.
        for (int step = 1; step <= 6; ++step) {
            QVERIFY(t.forwardTo(step));
            // Faded in, the old step gone.
            QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("onboarding.pane.%1").arg(step - 1))));
            // The opacity belongs to an ancestor two levels above the pane. Waiting for 1.0 keeps
            // a half-faded step out of the screenshot.
            QTRY_COMPARE(
                t.f.item(QStringLiteral("onboarding.pane.%1").arg(step - 1))->parentItem()->parentItem()->opacity(),
                1.0);
            const QString title1 = t.f.item(QStringLiteral("onboarding.titleLine1"))->property("text").toString();
            const QString primary = step < 6 ? QStringLiteral("Continue \u2192") : QStringLiteral("Open Quorvik");
            // The title and the primary button are what tell this step's tree from that of the
            // step before.
            const QStringList tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE),
                [&](const QStringList& lines) { return hasName(lines, title1) && hasName(lines, primary); });
            QVERIFY2(hasName(tree, title1), qPrintable(title1));
            QVERIFY(hasName(tree, QStringLiteral("Skip")));
            QVERIFY(hasName(tree, primary));
            // On the first step Back must be missing from the accessibility tree as well as from
            // the screen, or a screen reader would still offer it.
            QCOMPARE(hasName(tree, QStringLiteral("Back")), step > 1);
            QCOMPARE(visibleOnScreen(t.f.item(QStringLiteral("onboarding.back"))), step > 1);
            // The names combine step and theme, as in "onboarding-shortcut-dark", so the two data
            // rows do not overwrite each other.
            QVERIFY(keepScreenshot(
                w->grabWindow(), QStringLiteral("onboarding-%1-%2").arg(states[step - 1], dark ? "dark" : "light")));
        }
    }

    // The microphone step on the session's audio server: a sine reads clean and
    // confirms; Back, then Continue, meters again.
    void theMicrophoneStepHearsASine()
    {
        // Loading prints the module's index, which the unload below needs. Empty output means
        // there is no source to test with.
        const QString module = runProgram(
            "pactl", { "load-module", "module-sine-source", "source_name=quorvik_onboarding_sine", "frequency=440" });
        QVERIFY(!module.isEmpty());
        // Declared before the Walkthrough and so run after its destructor: the source stays until
        // the capture on it has closed, even when a check returns early.
        auto unload = qScopeGuard([&] { runProgram("pactl", { "unload-module", module }); });
        Walkthrough t(std::make_unique<PulseAudioInput>());
        // Set before the window opens, so the meter picks the sine and not the session's default
        // source.
        t.f.defaults->setValue(QStringLiteral("mic.deviceID"), QStringLiteral("quorvik_onboarding_sine"));
        QCOMPARE(t.permissions->microphone(), PermissionStatus::granted);
        QQuickWindow* w = t.f.open();
        QVERIFY(w);
        QVERIFY(t.forwardTo(3));
        auto readout = [&] {
            QQuickItem* item = t.f.item(QStringLiteral("onboarding.micReadout"));
            return item ? item->property("text").toString() : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(readout().endsWith(QStringLiteral("\u00b7 clean")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleOnScreen(t.f.item(QStringLiteral("onboarding.micConfirmed"))), 10000);

        QVERIFY(t.click(QStringLiteral("onboarding.back")));
        QTRY_COMPARE(t.label(), QStringLiteral("STEP 02 / 06"));
        // The old readout must be gone first, or the checks below could read its last text.
        QTRY_VERIFY(!t.f.item(QStringLiteral("onboarding.micReadout")));
        QVERIFY(t.forwardTo(3));
        // The second visit has to begin from silence. Without this check, a "clean" left over from
        // the first visit would pass the line below.
        QTRY_COMPARE(readout(), QStringLiteral("-50 dB \u00b7 quiet"));
        QTRY_VERIFY_WITH_TIMEOUT(readout().endsWith(QStringLiteral("\u00b7 clean")), 10000);
    }

    // A refused microphone: the card asks for access and the alert comes once.
    void aDeniedMicrophoneShowsTheCardAndTheAlert_data() { themes(); }
    void aDeniedMicrophoneShowsTheCardAndTheAlert()
    {
        QFETCH(bool, dark);
        auto fake = std::make_unique<FakeAudioInput>();
        // Set before the Walkthrough is built, as its constructor already reads the permission.
        fake->setAuthorization(MicrophoneAuthorization::denied);
        Walkthrough t(std::move(fake));
        t.f.theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
        QCOMPARE(t.permissions->microphone(), PermissionStatus::denied);
        QQuickWindow* w = t.f.open();
        QVERIFY(w);
        QVERIFY(t.forwardTo(3));
        // The alert lies over the card, so both count as visible here while the level readout does
        // not.
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("onboarding.micAlert"))));
        QVERIFY(visibleOnScreen(t.f.item(QStringLiteral("onboarding.micOpenSettings"))));
        QVERIFY(!visibleOnScreen(t.f.item(QStringLiteral("onboarding.micReadout"))));
        QVERIFY(
            keepScreenshot(w->grabWindow(), QStringLiteral("onboarding-mic-alert-%1").arg(dark ? "dark" : "light")));
        QVERIFY(t.click(QStringLiteral("onboarding.micAlert.notNow")));
        QTRY_VERIFY(!visibleOnScreen(t.f.item(QStringLiteral("onboarding.micAlert"))));
        QVERIFY(
            keepScreenshot(w->grabWindow(), QStringLiteral("onboarding-mic-denied-%1").arg(dark ? "dark" : "light")));
        QVERIFY(t.click(QStringLiteral("onboarding.micOpenSettings")));
        // The list must hold exactly one pane, so a button that opened the settings twice would
        // fail too.
        QTRY_COMPARE(t.workspace.openedPanes, QList<Workspace::SettingsPane> { Workspace::SettingsPane::microphone });
        // The alert was dismissed earlier, and asking for the settings must not bring it back.
        QVERIFY(!visibleOnScreen(t.f.item(QStringLiteral("onboarding.micAlert"))));
    }
};

// The tests move the pointer and hold keys for the whole display, so they run on a desktop of
// their own.
QUORVIK_TEST_CUSTOM_MAIN(tst_Onboarding, runOnOwnDesktop<tst_Onboarding>)

} // namespace OnboardingTests

#include "tst_Onboarding.moc"
