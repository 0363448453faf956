/*
 * Tests PermissionsService, which caches a microphone and an accessibility status, announces
 * changes and leads the user to the settings. Fixture builds it over scripted status providers, a
 * fake microphone access, a fake desktop and a timer that elapses by hand, so no real permission
 * or waiting is involved. A test changes a scripted value and then triggers a new read through
 * refreshNow, a change of application state, a request or the timer. What the service reports
 * stays at its last read until then.
 */
#include "Shell/PermissionsService.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace PermissionsServiceTests {

using namespace quorvik;
using namespace quorvik::test;
using Status = MicrophoneAccess::Status;

namespace {

// A service over scripted providers, a fake microphone request and a fake desktop.
struct Fixture {
    PermissionStatus mic = PermissionStatus::unknown;
    PermissionStatus ax = PermissionStatus::granted;
    // Raised by the scripted provider alone; a fixture built with false leaves it at 0.
    int micReads = 0;
    int prompts = 0;
    // Must stay above micPermission, whose initialiser uses it: members are built in the order
    // they are declared.
    std::shared_ptr<FakeMicrophoneAccess> access = std::make_shared<FakeMicrophoneAccess>();
    MicPermission micPermission { access };
    FakeWorkspace workspace;
    // Points into the timer the service owns, so it is good for as long as the service lives.
    ManualContinuousTimer* timer = nullptr;
    // Declared last and so destroyed first, while the permission and the workspace it was given
    // still exist.
    std::unique_ptr<PermissionsService> service;

    // With false the microphone provider stays empty, and the service then takes the status from
    // the fake access instead. The lambdas hold this fixture's address, so it must stay where it
    // was built.
    explicit Fixture(bool scriptedMicrophone = true)
    {
        auto pollTimer = std::make_unique<ManualContinuousTimer>();
        // Taken before the timer is moved into the service; afterwards pollTimer is null.
        timer = pollTimer.get();
        PermissionsService::Providers providers;
        if (scriptedMicrophone)
            providers.microphoneStatus = [this] {
                ++micReads;
                return mic;
            };
        providers.accessibilityStatus = [this] { return ax; };
        providers.promptAccessibility = [this] { ++prompts; };
        service = std::make_unique<PermissionsService>(
            std::move(providers), micPermission, workspace, std::move(pollTimer));
    }
};

} // namespace

class tst_PermissionsService : public QObject {
    Q_OBJECT
private slots:
    void systemStatusMapping_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<PermissionStatus>("expected");
        QTest::newRow("not determined") << int(Status::notDetermined) << PermissionStatus::unknown;
        // Four system values become three: restricted and denied both end as denied.
        QTest::newRow("restricted") << int(Status::restricted) << PermissionStatus::denied;
        QTest::newRow("denied") << int(Status::denied) << PermissionStatus::denied;
        QTest::newRow("authorized") << int(Status::authorized) << PermissionStatus::granted;
    }
    void systemStatusMapping()
    {
        QFETCH(int, system);
        QFETCH(PermissionStatus, expected);
        Fixture f(false);
        f.access->current = Status(system);
        // The service took its first reading when the fixture was built, before the status above
        // was set, so a new read is needed.
        f.service->refreshNow();
        QCOMPARE(f.service->microphone(), expected);
    }

    void initialValuesAndRefreshPublishOnlyChanges()
    {
        Fixture f; // values read at construction
        QCOMPARE(f.service->microphone(), PermissionStatus::unknown);
        QCOMPARE(f.service->accessibility(), PermissionStatus::granted);
        QVERIFY(f.service->allGranted());

        // The spies are attached after construction, so the first readings are not counted as
        // changes.
        QSignalSpy micSpy(f.service.get(), &PermissionsService::microphoneChanged);
        QSignalSpy axSpy(f.service.get(), &PermissionsService::accessibilityChanged);
        f.service->refreshNow();
        QCOMPARE(micSpy.count() + axSpy.count(), 0);

        f.ax = PermissionStatus::denied;
        f.service->refreshNow();
        QCOMPARE(axSpy.count(), 1);
        QCOMPARE(micSpy.count(), 0);
        QVERIFY(!f.service->allGranted()); // the microphone takes no part
    }

    void becomingActiveRefreshes()
    {
        Fixture f;
        f.ax = PermissionStatus::denied;
        // Emitted by hand to stand for the program coming to the front; no window is needed.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(f.service->accessibility(), PermissionStatus::denied);
        f.ax = PermissionStatus::granted;
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        // The provider says granted again, but going inactive triggers no read, so the older
        // denied is still reported.
        QCOMPARE(f.service->accessibility(), PermissionStatus::denied);
    }

    void requestMicrophoneAsksWhenUndecided()
    {
        // The fake starts undecided, and without a scripted provider its answer is what the
        // service reads afterwards.
        Fixture f(false);
        LogCapture log(QStringLiteral("permissions"));
        auto task = f.service->requestMicrophone();
        QCOMPARE(f.access->requests, 1);
        f.access->answer(false);
        // The coroutine may finish on a later turn of the event loop, so this waits for it.
        QTRY_VERIFY(task.isReady());
        QCOMPARE(f.service->microphone(), PermissionStatus::denied);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Microphone request result: denied") });
        // Someone who has just refused is not sent to the settings; that waits for the next
        // request, below.
        QVERIFY(f.workspace.openedPanes.isEmpty());

        // Refused once: the next call sends the user to the settings.
        log.reset();
        auto again = f.service->requestMicrophone();
        // Still one: after a refusal the service does not ask the system again.
        QCOMPARE(f.access->requests, 1);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Microphone previously denied; opening Settings") });
        QCOMPARE(f.workspace.openedPanes, QList { Workspace::SettingsPane::microphone });
        // The fake desktop could open the pane, so there is no need to tell the user the way in
        // words.
        QVERIFY(f.service->settingsGuidance().isEmpty());
    }

    void requestMicrophoneWhenAuthorizedOnlyRefreshes()
    {
        Fixture f(false);
        f.access->current = Status::authorized;
        LogCapture log(QStringLiteral("permissions"));
        auto task = f.service->requestMicrophone();
        QVERIFY(task.isReady());
        QCOMPARE(f.service->microphone(), PermissionStatus::granted);
        // Nothing to ask and nothing to open: an authorized microphone passes without a log line.
        QVERIFY(log.lines().isEmpty());
        QVERIFY(f.workspace.openedPanes.isEmpty());
    }

    void settingsPanesAndGuidance_data()
    {
        QTest::addColumn<bool>("microphonePane");
        QTest::addColumn<bool>("hasProgram");
        QTest::addColumn<PermissionStatus>("accessibility");
        QTest::addColumn<QString>("guidance");
        QTest::newRow("mic opened") << true << true << PermissionStatus::granted << QString();
        // With no settings program to open, the user gets written guidance instead.
        QTest::newRow("mic no program") << true << false << PermissionStatus::granted
                                        << PermissionsService::microphoneGuidance;
        QTest::newRow("ax opened") << false << true << PermissionStatus::granted << QString();
        QTest::newRow("ax no program") << false << false << PermissionStatus::granted
                                       << PermissionsService::accessibilityGuidance;
        // The pane opens, yet guidance is still shown because accessibility itself is denied.
        // Compare "ax opened", where the same desktop with a granted status gives no text.
        QTest::newRow("ax without X11") << false << true << PermissionStatus::denied
                                        << PermissionsService::accessibilitySessionGuidance;
    }
    void settingsPanesAndGuidance()
    {
        QFETCH(bool, microphonePane);
        QFETCH(bool, hasProgram);
        QFETCH(PermissionStatus, accessibility);
        QFETCH(QString, guidance);
        Fixture f;
        // Set after the service's first reading, which was granted, so the denied row passes only
        // if the status is read again.
        f.ax = accessibility;
        f.workspace.hasSettingsProgram = hasProgram;
        LogCapture log(QStringLiteral("permissions"));
        if (microphonePane)
            f.service->openMicrophoneSettings();
        else
            f.service->openAccessibilitySettings();
        const auto pane = microphonePane ? Workspace::SettingsPane::microphone : Workspace::SettingsPane::accessibility;
        // The pane is requested from the desktop in all rows, also when there is no program to
        // show it.
        QCOMPARE(f.workspace.openedPanes, QList { pane });
        QCOMPARE(f.service->settingsGuidance(), guidance);
        // Opening the accessibility settings also makes the system prompt once; the microphone
        // pane does not.
        QCOMPARE(f.prompts, microphonePane ? 0 : 1);
        QCOMPARE(log.lines(),
            QStringList { microphonePane ? QStringLiteral("Opening Settings → Microphone")
                                         : QStringLiteral("Opening Accessibility settings") });
    }

    void pollingRunsOneLoop()
    {
        Fixture f;
        LogCapture log(QStringLiteral("permissions"));
        // Stopping when nothing runs must be silent, without a "Stopping" line.
        f.service->stopPolling();
        QVERIFY(log.lines().isEmpty());

        // Construction has already read the microphone, so the counts below are taken relative to
        // this.
        const int before = f.micReads;
        f.service->startPolling();
        // The second start finds the loop running and does nothing: one log line and one read, not
        // two.
        f.service->startPolling();
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Starting permissions polling") });
        QCOMPARE(f.micReads, before + 1); // the first pass runs at once
        QCOMPARE(f.timer->interval, std::chrono::milliseconds(1000));

        f.ax = PermissionStatus::denied;
        // One elapse makes one pass, which reads both permissions: the denied status is picked up
        // and micReads goes from before + 1 to before + 2.
        f.timer->elapse();
        QCOMPARE(f.service->accessibility(), PermissionStatus::denied);
        QCOMPARE(f.micReads, before + 2);
        QVERIFY(f.timer->isActive());

        f.service->stopPolling();
        QVERIFY(!f.timer->isActive());
        // An elapse after the stop must not reach the providers, so the count stays at before + 2.
        f.timer->elapse();
        QCOMPARE(f.micReads, before + 2);
        // Polling can be started again after a stop, and the new start is logged like the first.
        f.service->startPolling();
        QCOMPARE(log.lines(),
            (QStringList { QStringLiteral("Starting permissions polling"),
                QStringLiteral("Stopping permissions polling"), QStringLiteral("Starting permissions polling") }));
    }
};

// Emitting through qGuiApp needs a GUI application object to exist.
QUORVIK_TEST_MAIN(tst_PermissionsService)

} // namespace PermissionsServiceTests

#include "tst_PermissionsService.moc"
