/*
 * Tests the walkthrough's model without a window: its steps, texts and rail, what it holds while
 * on screen, and how it closes. A Harness gives it real permission and hotkey services over fakes
 * and stands in for the presenter by writing down each call. Delayed work is queued instead of
 * timed, so a test can look at the state before the fade ends and then run the rest itself. Steps
 * count from 0 here, while the labels count from 1.
 */
#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyService.h"
#include "Shell/MicPermission.h"
#include "Shell/PermissionsService.h"
#include "Views/Screens/Onboarding/OnboardingModel.h"
#include "support/FakeGlobalHotkeys.h"
#include "support/FakeKeyEventTap.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/FakeWorkspace.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace OnboardingModelTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The walkthrough over real permission and hotkey services on fakes, its presenter
// noting what it was told, and its delayed work held until the test runs it.
struct Harness {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    std::shared_ptr<FakeMicrophoneAccess> access = std::make_shared<FakeMicrophoneAccess>();
    MicPermission micPermission { access };
    FakeWorkspace workspace;
    // Read through the provider lambda below at each refresh: a test assigns a new status and then
    // calls refreshNow(). It stands before `permissions`, so it is initialised by the time that is
    // built.
    PermissionStatus accessibility = PermissionStatus::granted;
    PermissionsService permissions { { [] { return PermissionStatus::granted; }, [this] { return accessibility; }, {} },
        micPermission, workspace, std::make_unique<ManualContinuousTimer>() };
    FakeGlobalHotkeys* global = nullptr;
    std::unique_ptr<HotkeyService> hotkeys;
    // What the presenter was told, in order. An empty list means that the walkthrough has not
    // ended.
    QStringList told;
    // Delays and their work in the order asked for. Nothing here runs until a test calls it.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> later;
    // Declared last and so destroyed first, while the services it was given pointers to are still
    // alive.
    std::unique_ptr<OnboardingModel> model;

    explicit Harness(int initialStep = 0)
    {
        auto g = std::make_unique<FakeGlobalHotkeys>();
        global = g.get();
        hotkeys = std::make_unique<HotkeyService>(*defaults, std::move(g),
            std::make_unique<AskHotkeyListener>(std::make_unique<FakeKeyEventTap>()),
            std::make_unique<BareModifierListener>(std::make_unique<FakeKeyEventTap>()));
        hotkeys->registerHotkeys();
        // Gives the services a first reading before the model is built, so it does not start from
        // statuses that were never read.
        permissions.refreshNow();
        OnboardingModel::Services inputs;
        inputs.permissions = &permissions;
        inputs.hotkeys = hotkeys.get();
        inputs.defaults = defaults.get();
        // Notes the state at the very moment of the call. Looking afterwards could not tell
        // whether polling and the suppression ended before or after the presenter heard.
        inputs.onDismiss = [this](OnboardingDismissal d) {
            // What was already undone when the presenter heard of the end.
            told << QStringLiteral("%1 %2 polling=%3 suppressed=%4")
                        .arg(d.kind == OnboardingDismissal::Kind::finished ? "finished" : "skipped")
                        .arg(d.step)
                        .arg(permissions.isPolling())
                        .arg(hotkeys->suppressRecordForCapture());
        };
        inputs.hide = [this] { told << QStringLiteral("hide"); };
        // The context object is ignored. The work may refer to the model, so a test has to run it
        // while the Harness is alive.
        inputs.after = [this](std::chrono::milliseconds delay, QObject*, std::function<void()> work) {
            later.emplace_back(delay, std::move(work));
        };
        model = std::make_unique<OnboardingModel>(std::move(inputs), initialStep);
    }
};

} // namespace

class tst_OnboardingModel : public QObject {
    Q_OBJECT
private slots:
    void startStepIsClamped_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("primary");
        // Out-of-range starts go to the nearest end: -3 becomes the first step and 9 the last,
        // with the same footer as 0 and 5.
        QTest::newRow("-3") << -3 << "Step 01 / 06" << false << "Continue \u2192";
        QTest::newRow("0") << 0 << "Step 01 / 06" << false << "Continue \u2192";
        QTest::newRow("5") << 5 << "Step 06 / 06" << true << "Open Quorvik";
        QTest::newRow("9") << 9 << "Step 06 / 06" << true << "Open Quorvik";
    }
    void startStepIsClamped()
    {
        QFETCH(int, initial);
        QFETCH(QString, label);
        QFETCH(bool, back);
        QFETCH(QString, primary);
        Harness h(initial);
        QCOMPARE(h.model->stepLabel(), label);
        QCOMPARE(h.model->showsBack(), back);
        QCOMPARE(h.model->primaryTitle(), primary);
    }

    // The rail and the footer on every step.
    void railAndFooterPerStep_data()
    {
        using Fill = OnboardingModel::RailFill;
        using Rail = QList<Fill>;
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<OnboardingModel::RailFill>>("rail");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("primary");
        const QString go = QStringLiteral("Continue \u2192");
        QTest::newRow("1") << 0
                           << Rail { Fill::current, Fill::toCome, Fill::toCome, Fill::toCome, Fill::toCome,
                                  Fill::toCome }
                           << false << go;
        // Rows are named by label and steps count from 0: step 2 has two segments done, the third
        // current and three to come.
        QTest::newRow("3") << 2
                           << Rail { Fill::done, Fill::done, Fill::current, Fill::toCome, Fill::toCome, Fill::toCome }
                           << true << go;
        QTest::newRow("5") << 4 << Rail { Fill::done, Fill::done, Fill::done, Fill::done, Fill::current, Fill::toCome }
                           << true << go;
        QTest::newRow("6") << 5 << Rail { Fill::done, Fill::done, Fill::done, Fill::done, Fill::done, Fill::current }
                           << true << "Open Quorvik";
    }
    void railAndFooterPerStep()
    {
        QFETCH(int, step);
        QFETCH(QList<OnboardingModel::RailFill>, rail);
        QFETCH(bool, back);
        QFETCH(QString, primary);
        Harness h(step);
        QCOMPARE(h.model->railFills(), rail);
        QCOMPARE(h.model->showsBack(), back);
        QCOMPARE(h.model->primaryTitle(), primary);
    }

    void texts()
    {
        // The step texts are static, so no Harness is needed. Index 1 is the step labelled 02.
        QCOMPARE(OnboardingModel::stepText(1).body,
            QStringLiteral("Most people hold the Right Ctrl key. Pick whatever feels natural \u2014 you can change it "
                           "any time."));
        // With no deployment named, the text is the hosted one; the next test gets the same line
        // by asking for it.
        QCOMPARE(OnboardingModel::stepText(3).titleLine2, QStringLiteral("Gone in 30 days."));
        QVERIFY(OnboardingModel::stepText(3).body.contains(QStringLiteral("stays on your computer \u2014 turn")));
        QCOMPARE(OnboardingModel::stepText(4).body,
            QStringLiteral("Press Right Ctrl + Space, speak a question or action, then tap Right Ctrl once. Answers "
                           "stay in a readable card; supported actions open safely."));
        QVERIFY(OnboardingModel::stepText(5).body.startsWith(QStringLiteral("The window goes to your system tray.")));
    }

    // Against the local backend the privacy step and its row say what happens there;
    // the hosted texts stay for a hosted deployment.
    void theLocalBackendsPrivacyTexts()
    {
        const OnboardingModel::StepText local = OnboardingModel::stepText(3, BackendDeployment::local);
        QCOMPARE(local.titleLine2, QStringLiteral("No server copy."));
        QVERIFY(local.body.contains(QStringLiteral("PocketSphinx")));
        // The local text must also drop the hosted promise, not just add its own wording.
        QVERIFY(!local.body.contains(QStringLiteral("30 days")));
        QCOMPARE(
            OnboardingModel::stepText(3, BackendDeployment::hosted).titleLine2, QStringLiteral("Gone in 30 days."));
        // Asking for the local texts must not put the privacy wording on another step.
        QCOMPARE(OnboardingModel::stepText(2, BackendDeployment::local).titleLine2, QStringLiteral("microphone."));
        QCOMPARE(OnboardingModel::transcriptionRow(BackendDeployment::local),
            QStringLiteral("pocketsphinx \u2014 on this computer, no server copy"));
        QCOMPARE(OnboardingModel::transcriptionRow(BackendDeployment::hosted),
            QStringLiteral("deepgram nova-3 \u2014 server-side"));
    }

    void navigationStaysInsideTheSteps()
    {
        Harness h;
        // Going back from the first step does nothing; it neither wraps round nor closes.
        h.model->goBack();
        QCOMPARE(h.model->step(), 0);
        // Five moves lead from step 0 to step 5 and no further. One more would finish the
        // walkthrough, so nothing may have been told yet.
        for (int i = 0; i < 5; ++i)
            h.model->goForward();
        QCOMPARE(h.model->step(), 5);
        QVERIFY(h.told.isEmpty());
        h.model->goBack();
        QCOMPARE(h.model->step(), 4);
    }

    // On screen: polling and the suppression; off screen or closed: both undone, once.
    void onScreenHoldsPollingAndTheSuppression()
    {
        Harness h;
        h.model->setOnScreen(true);
        QVERIFY(h.permissions.isPolling());
        QVERIFY(h.hotkeys->suppressRecordForCapture());
        // Suppression gives the global hotkeys up altogether, it does not just ignore them. Coming
        // off screen must register them again, as checked below.
        QVERIFY(h.global->ids().isEmpty());
        // Hidden to the tray.
        h.model->setOnScreen(false);
        QVERIFY(!h.permissions.isPolling());
        QVERIFY(!h.hotkeys->suppressRecordForCapture());
        QVERIFY(!h.global->ids().isEmpty());

        // A rebind modal's hold outlives the walkthrough's.
        h.model->setOnScreen(true);
        // Holds are counted, so this one adds to the walkthrough's own.
        h.hotkeys->beginCaptureSuppression();
        h.model->skip();
        // skip() has already given back the walkthrough's hold. Giving it back again here would
        // use up the modal's, and the check below would fail.
        h.model->setOnScreen(false);
        QVERIFY(h.hotkeys->suppressRecordForCapture());
        h.hotkeys->endCaptureSuppression();
        QVERIFY(!h.hotkeys->suppressRecordForCapture());
    }

    void closing_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("told");
        // The step reported on a skip is the one it happened on, so the walkthrough can resume
        // there. Finishing reports 0, although it ends on step 5.
        QTest::newRow("skip on step 4") << 3 << true << "skipped 3 polling=0 suppressed=0";
        QTest::newRow("continue on the last step") << 5 << false << "finished 0 polling=0 suppressed=0";
    }
    void closing()
    {
        QFETCH(int, step);
        QFETCH(bool, skip);
        QFETCH(QString, told);
        Harness h(step);
        h.model->setOnScreen(true);
        // On the last step goForward() closes the walkthrough instead of moving, so both rows end
        // the same way.
        if (skip)
            h.model->skip();
        else
            h.model->goForward();
        // Told once, before the fade, with polling and the suppression already off.
        QCOMPARE(h.told, (QStringList { told, "hide" }));
        // The step must hold during the fade, or the first pane would flash up as the window goes.
        // The delayed work puts it back to 0 for the next showing.
        QCOMPARE(h.model->step(), step);
        QCOMPARE(h.later.size(), size_t(1));
        QCOMPARE(h.later.front().first, std::chrono::milliseconds(200));
        h.later.front().second();
        QCOMPARE(h.model->step(), 0);
    }

    // The shortcut step's confirmation acts only while the step is still 1.
    void confirmationOnlyOnTheShortcutStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("stored");
        // Step 1 is the shortcut step. Its neighbours on both sides stand for a hold that
        // completes after the user has moved away.
        QTest::newRow("step 1") << 1 << true;
        QTest::newRow("moved on") << 2 << false;
        QTest::newRow("went back") << 0 << false;
    }
    void confirmationOnlyOnTheShortcutStep()
    {
        QFETCH(int, step);
        QFETCH(bool, stored);
        Harness h(step);
        h.model->confirmBinding();
        QCOMPARE(h.hotkeys->recordBinding() == (HotkeyBinding { 63, 0 }), stored);
        // Off the shortcut step the mode must be absent, not merely different: nothing was
        // written.
        QCOMPARE(h.defaults->stringValue(QStringLiteral("recording.mode")),
            stored ? std::optional<QString>(QStringLiteral("holdOrDoubleTap")) : std::nullopt);
        // A confirmation that counts also moves on, from 1 to 2. One that does not leaves the step
        // where it was.
        QCOMPARE(h.model->step(), stored ? 2 : step);
        if (stored) {
            // Reads the stored bytes back through the parser, so the binding is checked as a later
            // start would load it.
            const auto saved
                = HotkeyBinding::fromJson(h.defaults->value(QStringLiteral("hotkey.record")).toByteArray());
            QVERIFY(saved);
            QCOMPARE(*saved, (HotkeyBinding { 63, 0 }));
        }
    }

    void privacyRowsFollowThePermissions()
    {
        Harness h;
        // The Harness has already read "granted", so this needs a refresh of its own before the
        // rows can show it.
        h.accessibility = PermissionStatus::unknown;
        h.permissions.refreshNow();
        // Attached after that refresh, so the count below covers just the change back to granted.
        QSignalSpy changed(h.model.get(), &OnboardingModel::permissionsChanged);
        auto ons = [&] {
            QList<bool> out;
            for (const OnboardingPrivacyRow& row : h.model->privacyRows())
                out << row.on;
            return out;
        };
        // The second row follows the accessibility permission and is the one that turns on below.
        // The last stays off throughout.
        QCOMPARE(ons(), (QList<bool> { true, false, true, true, false }));
        QCOMPARE(h.model->privacyRows().at(3).title, QStringLiteral("transcripts \u2014 on this computer (sqlite)"));
        h.accessibility = PermissionStatus::granted;
        h.permissions.refreshNow();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(ons(), (QList<bool> { true, true, true, true, false }));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_OnboardingModel)

} // namespace OnboardingModelTests

#include "tst_OnboardingModel.moc"
