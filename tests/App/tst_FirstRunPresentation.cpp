/*
 * Checks what the program shows at launch, first as a plain decision over four facts, then through
 * the trigger that acts on a live service container. The trigger tests set up the fake platform
 * and the defaults, build the container, and only then create the trigger. Its check runs in a
 * later turn of the event loop, which leaves each test a gap in which to change the permission or
 * sign in. The outcome is read from the first-run log and from the number of main windows the host
 * has created.
 */
#include "Account/AuthRecords.h"
#include "App/FakePlatformRoles.h"
#include "App/FirstRunPresentation.h"
#include "App/FirstRunTrigger.h"
#include "App/QtWindowHost.h"
#include "App/ServiceContainer.h"
#include "Config/UserDefaults.h"
#include "Shell/QuorvikAppDelegate.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace FirstRunPresentationTests {

using namespace quorvik;
using namespace quorvik::test;

using Case = FirstRunPresentation::Case;

namespace {

// A container over fakes, signed out, with the window router installed.
struct Fixture {
    QTemporaryDir home;
    TestBackend backend;
    // The container's roles refer to this object's journal and keychain, so it is declared before
    // the container and outlives it.
    FakePlatform platform;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    // Null until make(), so that a test can first fill the keychain, the defaults and the
    // accessibility status.
    std::unique_ptr<ServiceContainer> container;
    QtWindowHost host;

    Fixture()
    {
        // Set before any container exists, so that data files looked up through this variable land
        // in the temporary directory.
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        backend.installAsBackend();
        QuorvikAppDelegate::setHost(&host);
    }
    // Runs before the members are destroyed, so the delegate has let go of the host by the time
    // the host goes.
    ~Fixture() { QuorvikAppDelegate::setHost(nullptr); }

    // Whatever the container reads while being built has to be set before this call. A second call
    // would destroy the first container and leave earlier references dangling.
    ServiceContainer& make()
    {
        container = std::make_unique<ServiceContainer>(platform.roles(), *defaults);
        return *container;
    }
};

} // namespace

class tst_FirstRunPresentation : public QObject {
    Q_OBJECT
private slots:
    // The facts are weighed in column order: signed out beats everything, then onboarding not
    // completed, then skipped, and the permission decides only what is left. So signed in,
    // completed, skipped and granted gives homeReminder, though the permission is there.
    void firstMatchingRowWins_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<Case>("expected");

        QTest::newRow("signed out, onboarded and granted") << false << true << false << true << Case::signInGate;
        QTest::newRow("signed out, nothing done") << false << false << false << false << Case::signInGate;
        QTest::newRow("signed out, skipped") << false << true << true << false << Case::signInGate;
        QTest::newRow("not onboarded") << true << false << false << true << Case::onboardingGate;
        // Skipping counts only once onboarding is marked completed; without that the gate still
        // opens.
        QTest::newRow("not completed but skipped") << true << false << true << true << Case::onboardingGate;
        QTest::newRow("skipped, granted") << true << true << true << true << Case::homeReminder;
        QTest::newRow("skipped, not granted") << true << true << true << false << Case::homeReminder;
        QTest::newRow("onboarded, not granted") << true << true << false << false << Case::settingsOnboarding;
        QTest::newRow("onboarded, granted") << true << true << false << true << Case::stayInMenuBar;
    }

    void firstMatchingRowWins()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, completed);
        QFETCH(bool, skipped);
        QFETCH(bool, granted);
        QFETCH(Case, expected);
        const FirstRunPresentation presentation(signedIn, completed, skipped, granted);
        QCOMPARE(presentation.value, expected);
        // Staying in the menu bar is the one outcome without a log line, which the tests below
        // rely on when they expect an empty log.
        QCOMPARE(presentation.logLine().isEmpty(), expected == Case::stayInMenuBar);
    }

    void signedOutOpensTheWindowOnceOnTheFirstTurn()
    {
        Fixture f;
        ServiceContainer& c = f.make();
        LogCapture log(QStringLiteral("first-run"));
        FirstRunTrigger trigger(c);
        QCOMPARE(f.host.mainWindowsCreated(), 0); // not inside the constructor
        // Nothing has run the event loop since the trigger was made, so the spy cannot miss the
        // signal.
        QSignalSpy checked(&trigger, &FirstRunTrigger::checked);
        QVERIFY(checked.wait(20000));
        QCOMPARE(
            log.lines(), QStringList { QStringLiteral("First run: signed out — opening main window to Sign In gate") });
        QCOMPARE(f.host.mainWindowsCreated(), 1);
        QVERIFY(f.host.mainWindow()->isVisible());
    }

    void readsThePermissionAfterItsRefresh()
    {
        Fixture f;
        f.platform.accessibility = PermissionStatus::denied;
        // A session restored at launch, onboarded.
        f.platform.keychain.items.insert(QStringLiteral("auth_session_v2"),
            QString::fromUtf8(StoredSession { QStringLiteral("access"), QStringLiteral("refresh"),
                QStringLiteral("password"), AuthUser { QStringLiteral("u-1"), QStringLiteral("u@example.com") } }
                                  .encoded()));
        f.defaults->setValue(QStringLiteral("onboarding.completed"), true);
        ServiceContainer& c = f.make();
        QVERIFY(c.auth().isSignedIn());
        // Confirms that the container starts from the old status, which the trigger's check must
        // not rely on.
        QCOMPARE(c.permissions().accessibility(), PermissionStatus::denied);

        LogCapture log(QStringLiteral("first-run"));
        FirstRunTrigger trigger(c);
        // Changes the platform's answer, not the status the container already holds. Without a
        // refresh the check would see denied, pick settingsOnboarding and write a log line.
        f.platform.accessibility = PermissionStatus::granted; // granted before the check's refresh
        QSignalSpy checked(&trigger, &FirstRunTrigger::checked);
        QVERIFY(checked.wait(20000));
        QVERIFY(log.lines().isEmpty()); // stays in the tray, silently
        QCOMPARE(f.host.mainWindowsCreated(), 0);
    }

    void aSignInBeforeTheCheckCancelsIt()
    {
        Fixture f;
        ServiceContainer& c = f.make();
        LogCapture log(QStringLiteral("first-run"));
        FirstRunTrigger trigger(c);
        QSignalSpy checked(&trigger, &FirstRunTrigger::checked);
        // Signs in after the trigger is made but before the event loop turns, while the check is
        // still pending.
        c.auth().adoptOAuthSession({ QStringLiteral("access"), QStringLiteral("refresh") },
            UserResponse { QStringLiteral("u-1"), QStringLiteral("u@example.com") });
        // Already true here, with no event processed: the sign-in itself settles the matter.
        QVERIFY(trigger.didCheckSignIn());
        QCoreApplication::processEvents(); // the turn the check would have run in
        // The signal stays silent as well, so a cancelled check does not report itself as done.
        QCOMPARE(checked.count(), 0);
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(f.host.mainWindowsCreated(), 0);
    }
};

QUORVIK_TEST_MAIN(tst_FirstRunPresentation)

} // namespace FirstRunPresentationTests

#include "tst_FirstRunPresentation.moc"
