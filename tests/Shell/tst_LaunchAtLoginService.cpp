/*
 * Drives LaunchAtLoginService over a scripted login item and checks that what the service reports
 * comes from the item's status and not from what was asked for. One test builds the service over
 * each status; the other calls setEnabled once and compares the calls made, the state read back
 * and the line logged. The scripted item is shared by reference between test and service, so the
 * test sets its fields first and reads its call count afterwards.
 */
#include "Shell/LaunchAtLoginService.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace LaunchAtLoginServiceTests {

using namespace quorvik;
using quorvik::test::LogCapture;
using Status = LoginItem::Status;

namespace {

// A login item whose calls succeed or fail as scripted and whose status after a
// successful register is scripted too (a desktop may leave it waiting for approval).
struct ScriptedLoginItem : LoginItem {
    Status current = Status::notRegistered;
    // The status a successful registerItem leaves behind; unregisterItem does not look at it.
    Status afterRegister = Status::enabled;
    // Empty lets both calls succeed; any other text makes both fail with that text as the error.
    QString failure;
    // Counts register and unregister calls together, failed ones included. Status reads are not
    // counted.
    int calls = 0;

    Status status() override { return current; }
    tl::expected<void, QString> registerItem() override
    {
        ++calls;
        // Returns before current changes, so a failed call leaves the old status to be read back.
        if (!failure.isEmpty())
            return tl::unexpected(failure);
        current = afterRegister;
        return {};
    }
    tl::expected<void, QString> unregisterItem() override
    {
        ++calls;
        if (!failure.isEmpty())
            return tl::unexpected(failure);
        current = Status::notRegistered;
        return {};
    }
};

} // namespace

class tst_LaunchAtLoginService : public QObject {
    Q_OBJECT
private slots:
    void initialStatus_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("not registered") << Status::notRegistered << false;
        QTest::newRow("enabled") << Status::enabled << true;
        // Registered but not yet approved counts as off: of the four statuses, enabled alone reads
        // as true.
        QTest::newRow("requires approval") << Status::requiresApproval << false;
        QTest::newRow("not found") << Status::notFound << false;
    }
    void initialStatus()
    {
        QFETCH(Status, status);
        QFETCH(bool, enabled);
        ScriptedLoginItem item;
        item.current = status;
        LaunchAtLoginService service(item);
        QCOMPARE(service.isEnabled(), enabled);
    }

    void setEnabledReadsTheStateBack_data()
    {
        QTest::addColumn<Status>("before");
        QTest::addColumn<bool>("request");
        QTest::addColumn<Status>("afterRegister");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("line");
        QTest::newRow("enable") << Status::notRegistered << true << Status::enabled << QString() << true
                                << "Launch at login: enabled";
        QTest::newRow("disable") << Status::enabled << false << Status::enabled << QString() << false
                                 << "Launch at login: disabled";
        // Asking for the state already in force still makes one call to the item; the service does
        // not skip it.
        QTest::newRow("enable again") << Status::enabled << true << Status::enabled << QString() << true
                                      << "Launch at login: enabled";
        // registerItem succeeds here but leaves requiresApproval, so the service reports false and
        // logs "disabled" as information, not as an error.
        QTest::newRow("enable waits for approval") << Status::notRegistered << true << Status::requiresApproval
                                                   << QString() << false << "Launch at login: disabled";
        QTest::newRow("enable fails") << Status::notRegistered << true << Status::enabled << "disk full" << false
                                      << "Toggle failed: disk full";
        // The item keeps Status::enabled because the call failed, so isEnabled stays true although
        // false was requested.
        QTest::newRow("disable fails") << Status::enabled << false << Status::enabled << "read-only" << true
                                       << "Toggle failed: read-only";
    }
    void setEnabledReadsTheStateBack()
    {
        QFETCH(Status, before);
        QFETCH(bool, request);
        QFETCH(Status, afterRegister);
        QFETCH(QString, failure);
        QFETCH(bool, enabled);
        QFETCH(QString, line);
        ScriptedLoginItem item;
        item.current = before;
        item.afterRegister = afterRegister;
        item.failure = failure;
        LaunchAtLoginService service(item);
        LogCapture log(QStringLiteral("launch-at-login"));
        service.setEnabled(request);
        QCOMPARE(item.calls, 1);
        QCOMPARE(service.isEnabled(), enabled);
        // The whole list is compared, so exactly one line of that severity may appear: info after
        // a success, error after a failure.
        QCOMPARE(log.lines(failure.isEmpty() ? LogSeverity::info : LogSeverity::error), QStringList { line });
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LaunchAtLoginService)

} // namespace LaunchAtLoginServiceTests

#include "tst_LaunchAtLoginService.moc"
