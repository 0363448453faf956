#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorPasteTargetMonitor.h"

#include "support/FakeIndicatorPanel.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace IndicatorPasteTargetMonitorTests {

using namespace quorvik;
using namespace std::chrono_literals;
using test::FakeIndicatorPanel;
using test::FakeWorkspace;
using test::ManualContinuousTimer;

namespace {

QImage icon(QColor color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A monitor on a scripted desktop: the frontmost candidate, the focus of each process
// and a clock that moves only when told.
struct Desk {
    IndicatorPasteTargetMonitor monitor;
    std::optional<IndicatorPasteTargetMonitor::Candidate> front;
    QHash<qint64, EditableFocus> focus;
    ContinuousInstant now { 100s };
    int probes = 0;
    QList<std::optional<QString>> published;

    Desk()
    {
        monitor.frontmostProvider = [this] { return front; };
        monitor.editableProbe = [this](qint64 pid) {
            ++probes;
            return focus.value(pid, EditableFocus::unknown);
        };
        monitor.now = [this] { return now; };
        monitor.onChange = [this](const std::optional<PasteTargetSnapshot>& target) {
            published.append(target ? std::optional(target->appID) : std::nullopt);
        };
    }
    void show(const QString& appID, qint64 pid, QString name = QStringLiteral("App"))
    {
        front = IndicatorPasteTargetMonitor::Candidate { pid, { appID, std::move(name), icon(Qt::red) } };
    }
};

struct ControllerFixture {
    // Result cards count down on it; it ends only when a test says so.
    test::ManualSleep sleep;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    FakeIndicatorPanel* panel = nullptr;
    ManualContinuousTimer* polling = nullptr;
    std::unique_ptr<IndicatorController> controller;
    std::optional<PasteTargetSnapshot> target;

    ControllerFixture()
    {
        auto owned = std::make_unique<FakeIndicatorPanel>();
        panel = owned.get();
        controller = std::make_unique<IndicatorController>(
            *defaults, std::move(owned), sleep.sleep(), [this](IndicatorController::Timer which) {
                auto timer = std::make_unique<ManualContinuousTimer>();
                if (which == IndicatorController::Timer::positionPolling)
                    polling = timer.get();
                return timer;
            });
        controller->pasteTargetMonitor().snapshotProvider = [this] { return target; };
    }
};

} // namespace

class tst_IndicatorPasteTargetMonitor : public QObject {
    Q_OBJECT
private slots:
    void publishesAnEditableFrontmostApplication()
    {
        Desk desk;
        desk.show(QStringLiteral("org.gnome.TextEditor"), 10);
        desk.focus.insert(10, EditableFocus::editable);
        desk.monitor.start();
        QCOMPARE(desk.published, (QList<std::optional<QString>> { QStringLiteral("org.gnome.TextEditor") }));
        QVERIFY(desk.monitor.isTracking());

        // Another application whose focus is a button: probed at once, not from the cache.
        desk.show(QStringLiteral("org.gnome.Calculator"), 11);
        desk.focus.insert(11, EditableFocus::notEditable);
        desk.monitor.refresh();
        QCOMPARE(desk.published.last(), std::nullopt);
        QCOMPARE(desk.probes, 2);
    }

    void reusesTheProbeForTheSameApplicationFor200ms()
    {
        Desk desk;
        desk.show(QStringLiteral("editor"), 10);
        desk.focus.insert(10, EditableFocus::editable);
        desk.monitor.start();
        QCOMPARE(desk.probes, 1);

        // The focus moves to a button inside the same application.
        desk.focus.insert(10, EditableFocus::notEditable);
        desk.now += 150ms;
        desk.monitor.refresh();
        QCOMPARE(desk.probes, 1);
        QCOMPARE(desk.published.size(), 1);
        desk.now += 50ms; // 0.2 s since the probe: it has aged
        desk.monitor.refresh();
        QCOMPARE(desk.probes, 2);
        QCOMPARE(desk.published.last(), std::nullopt);
    }

    void aFocusChangeProbesAfresh()
    {
        Desk desk;
        desk.show(QStringLiteral("editor"), 10);
        desk.focus.insert(10, EditableFocus::editable);
        // Not tracking: nothing is probed.
        desk.monitor.focusChanged();
        QCOMPARE(desk.probes, 0);
        desk.monitor.start();
        QCOMPARE(desk.probes, 1);

        // The focus moves to a button inside the same application and the reader says
        // so: the probe is not reused, however young.
        desk.focus.insert(10, EditableFocus::notEditable);
        desk.now += 10ms;
        desk.monitor.focusChanged();
        QCOMPARE(desk.probes, 2);
        QCOMPARE(desk.published.last(), std::nullopt);
        desk.focus.insert(10, EditableFocus::editable);
        desk.now += 10ms;
        desk.monitor.focusChanged();
        QCOMPARE(desk.probes, 3);
        QCOMPARE(desk.published.last(), std::optional(QStringLiteral("editor")));
    }

    void theSameIdIsNotPublishedAgain()
    {
        Desk desk;
        desk.show(QStringLiteral("editor"), 10, QStringLiteral("Editor"));
        desk.focus.insert(10, EditableFocus::editable);
        desk.monitor.start();
        // A new name and icon for the same application change nothing.
        desk.front->snapshot.name = QStringLiteral("Renamed");
        desk.front->snapshot.icon = icon(Qt::blue);
        desk.now += 1s;
        desk.monitor.refresh();
        QCOMPARE(desk.published.size(), 1);
        QCOMPARE(desk.monitor.snapshot()->name, QStringLiteral("Editor"));
    }

    // A new state of the indicator starts the monitor again: the probe's answer is
    // reused within 0.2 s (the done state a moment after the paste's own), not later.
    void aSecondStartReusesAFreshProbeAndLogsNothing()
    {
        Desk desk;
        desk.show(QStringLiteral("editor"), 10);
        desk.focus.insert(10, EditableFocus::editable);
        test::LogCapture log;
        desk.monitor.start();
        desk.now += 150ms;
        desk.monitor.start();
        QCOMPARE(desk.probes, 1);
        desk.now += 50ms;
        desk.monitor.start();
        QCOMPARE(desk.probes, 2);
        QCOMPARE(log.lines().count(QStringLiteral("Paste-target monitor started")), 1);
        QCOMPARE(desk.published.size(), 1);
    }

    // The paste's own look at the focus stands for a probe of the same application: the
    // done state a moment later reuses it.
    void thePastesLookAtTheFocusIsReused()
    {
        Desk desk;
        desk.show(QStringLiteral("editor"), 10);
        desk.focus.insert(10, EditableFocus::editable);
        desk.monitor.start();
        QCOMPARE(desk.probes, 1);
        desk.now += 5s;
        desk.monitor.noteProbe(QStringLiteral("editor"), EditableFocus::editable, desk.now);
        desk.now += 150ms;
        desk.monitor.start();
        QCOMPARE(desk.probes, 1);
        desk.now += 5s;
        desk.monitor.noteProbe(QStringLiteral("browser"), EditableFocus::editable, desk.now);
        desk.monitor.start();
        QCOMPARE(desk.probes, 2);
        QCOMPARE(desk.published.size(), 1);
    }

    // While a paste's target fetches the text, nothing is probed, whatever asks (a new
    // state, the focus's news, a tick): the target shown stays. Once the fetch is over,
    // one probe publishes what it finds.
    void nothingIsProbedWhileThePastesTargetFetches()
    {
        Desk desk;
        desk.show(QStringLiteral("editor"), 10);
        desk.focus.insert(10, EditableFocus::editable);
        bool fetching = false;
        test::ManualSleep fetch;
        desk.monitor.probesHeld = [&fetching] { return fetching; };
        desk.monitor.probesResume = [&fetch] { return fetch.sleep()(0ms); };
        desk.monitor.start();
        QCOMPARE(desk.probes, 1);

        fetching = true;
        desk.now += 1s;
        desk.focus.insert(10, EditableFocus::notEditable);
        desk.monitor.start();
        desk.monitor.focusChanged();
        desk.monitor.refresh();
        QCOMPARE(desk.probes, 1);
        QCOMPARE(fetch.waiting, 1);
        QCOMPARE(desk.monitor.snapshot()->appID, QStringLiteral("editor"));

        fetching = false;
        emit fetch.elapse();
        QTRY_COMPARE(desk.probes, 2);
        QCOMPARE(desk.published.last(), std::nullopt);
        QCOMPARE(fetch.waiting, 0);

        // Stopped while held: the fetch's end publishes nothing.
        fetching = true;
        desk.now += 1s;
        desk.focus.insert(10, EditableFocus::editable);
        desk.monitor.focusChanged();
        desk.monitor.stop();
        fetching = false;
        emit fetch.elapse();
        QTRY_COMPARE(fetch.waiting, 0);
        QCoreApplication::processEvents();
        QCOMPARE(desk.probes, 2);
        QCOMPARE(desk.published.size(), 2);
    }

    void stopPublishesNoneOnlyWhileTracking()
    {
        Desk desk;
        test::LogCapture log;
        desk.monitor.stop();
        QVERIFY(desk.published.isEmpty());
        QCOMPARE(log.lines().count(QStringLiteral("Paste-target monitor stopped")), 0);

        desk.show(QStringLiteral("editor"), 10);
        desk.focus.insert(10, EditableFocus::editable);
        desk.monitor.start();
        desk.monitor.stop();
        QCOMPARE(desk.published.last(), std::nullopt);
        QCOMPARE(log.lines().count(QStringLiteral("Paste-target monitor stopped")), 1);
        // A refresh while not tracking publishes nothing.
        desk.monitor.refresh();
        QCOMPARE(desk.published.size(), 2);
    }

    void noFrontmostApplicationDropsTheCache()
    {
        Desk desk;
        desk.show(QStringLiteral("editor"), 10);
        desk.focus.insert(10, EditableFocus::editable);
        desk.monitor.start();
        desk.front.reset();
        desk.monitor.refresh();
        QCOMPARE(desk.published.last(), std::nullopt);
        desk.show(QStringLiteral("editor"), 10);
        desk.monitor.refresh(); // no time passed, yet probed again
        QCOMPARE(desk.probes, 2);
    }

    void desktopCandidatesLookUpNameAndIconOncePerApplication()
    {
        FakeWorkspace workspace;
        workspace.frontmost = Workspace::FrontmostApplication { QStringLiteral("org.gnome.TextEditor"),
            QStringLiteral("gnome-text-editor"), 7, 42 };
        workspace.names.insert(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
        workspace.icons.insert(QStringLiteral("org.gnome.TextEditor"), icon(Qt::green));
        IndicatorPasteTargetMonitor monitor;
        monitor.useDesktop(workspace, nullptr);
        qint64 probed = 0;
        monitor.editableProbe = [&probed](qint64 pid) {
            probed = pid;
            return EditableFocus::editable;
        };
        monitor.start();
        QVERIFY(monitor.snapshot());
        QCOMPARE(monitor.snapshot()->name, QStringLiteral("Text Editor"));
        QCOMPARE(probed, 42);
        for (int i = 0; i < 5; ++i)
            monitor.refresh();
        QCOMPARE(workspace.iconLookups, 1);

        // An application without an icon is no target, and its miss is kept too.
        workspace.frontmost
            = Workspace::FrontmostApplication { QStringLiteral("xterm"), QStringLiteral("xterm"), 8, 43 };
        monitor.refresh();
        monitor.refresh();
        QVERIFY(!monitor.snapshot());
        QCOMPARE(workspace.iconLookups, 2);

        // Without an accessibility tree the focus is unknown: never a target.
        IndicatorPasteTargetMonitor blind;
        blind.useDesktop(workspace, nullptr);
        workspace.frontmost = Workspace::FrontmostApplication { QStringLiteral("org.gnome.TextEditor"),
            QStringLiteral("gnome-text-editor"), 7, 42 };
        blind.start();
        QVERIFY(!blind.snapshot());
    }

    void theControllerTracksCapturesAndResizesForTheIcon_data()
    {
        QTest::addColumn<IndicatorState>("state");
        QTest::addColumn<int>("widthWithout");
        QTest::addColumn<int>("widthWith");
        QTest::newRow("processing") << IndicatorState::simple(IndicatorState::Kind::processing) << 52 << 67;
        QTest::newRow("done") << IndicatorState::simple(IndicatorState::Kind::done) << 52 << 67;
        QTest::newRow("recording") << IndicatorState::simple(IndicatorState::Kind::recording) << 80 << 80;
    }
    void theControllerTracksCapturesAndResizesForTheIcon()
    {
        QFETCH(IndicatorState, state);
        QFETCH(int, widthWithout);
        QFETCH(int, widthWith);
        ControllerFixture f;
        QSignalSpy changes(f.controller.get(), &IndicatorController::pasteTargetChanged);
        f.controller->show(state);
        QVERIFY(!f.controller->pasteTarget());
        QCOMPARE(f.panel->frame().width(), widthWithout);

        // The polling tick finds a target and the panel makes room for the icon.
        f.target = PasteTargetSnapshot { QStringLiteral("editor"), QStringLiteral("Editor"), icon(Qt::red) };
        f.polling->elapse();
        QCOMPARE(f.controller->pasteTarget()->appID, QStringLiteral("editor"));
        QCOMPARE(f.panel->frame().width(), widthWith);
        QCOMPARE(changes.size(), 1);

        // Leaving for idle stops the monitor and forgets the target.
        f.controller->show(IndicatorState::idle());
        QVERIFY(!f.controller->pasteTarget());
        QCOMPARE(f.panel->frame().size(), IndicatorController::hiddenSize);
        QCOMPARE(changes.size(), 2);
    }

    // A panel that follows the active window and a monitor that hears of the focus's
    // changes: a capture's target changes on their news, with no tick; without the
    // focus's news the tick asks.
    void aFollowedCaptureIsRefreshedOnNewsWithoutTicks()
    {
        ControllerFixture f;
        f.panel->followsScreen = true;
        f.controller->pasteTargetMonitor().hearsFocusChanges = true;
        f.controller->show(IndicatorState::simple(IndicatorState::Kind::processing));
        QVERIFY(f.controller->pasteTargetMonitor().isTracking());
        QVERIFY(!f.polling->isActive());
        QVERIFY(!f.controller->pasteTarget());

        // Another window became active.
        f.target = PasteTargetSnapshot { QStringLiteral("editor"), QStringLiteral("Editor"), icon(Qt::red) };
        f.panel->onActiveScreenChange();
        QCOMPARE(f.controller->pasteTarget()->appID, QStringLiteral("editor"));
        QCOMPARE(f.panel->frame().width(), 67);
        // The focus left the field.
        f.target.reset();
        f.controller->pasteTargetMonitor().focusChanged();
        QVERIFY(!f.controller->pasteTarget());
        QCOMPARE(f.panel->frame().width(), 52);
        QVERIFY(!f.polling->isActive());

        // Unheard focus changes are asked for on the tick.
        f.controller->pasteTargetMonitor().hearsFocusChanges = false;
        f.controller->show(IndicatorState::simple(IndicatorState::Kind::recording));
        QVERIFY(f.polling->isActive());
        f.controller->show(IndicatorState::idle());
        QVERIFY(!f.polling->isActive());
    }

    void askRecordingDoesNotTrack()
    {
        ControllerFixture f;
        f.target = PasteTargetSnapshot { QStringLiteral("editor"), QStringLiteral("Editor"), icon(Qt::red) };
        f.controller->show(IndicatorState::simple(IndicatorState::Kind::askRecording));
        QVERIFY(!f.controller->pasteTargetMonitor().isTracking());
        QVERIFY(!f.controller->pasteTarget());
        f.controller->show(IndicatorState::simple(IndicatorState::Kind::recording));
        QVERIFY(f.controller->pasteTarget());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_IndicatorPasteTargetMonitor)

} // namespace IndicatorPasteTargetMonitorTests

#include "tst_IndicatorPasteTargetMonitor.moc"
