/*
 * Checks that UpdateService mirrors the updater's availability through the event loop and passes
 * manual checks on. The scripted updater changes its state on demand and counts calls, so the
 * tests can look at the service both before and after a queued delivery.
 */
#include "Shell/UpdateService.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace UpdateServiceTests {

using namespace quorvik;

namespace {

struct ScriptedUpdater : Updater {
    bool can = true;
    int checks = 0;
    bool canCheckForUpdates() const override { return can; }
    void checkForUpdates() override { ++checks; }
    // The field is set before the signal goes out, so a receiver that asks canCheckForUpdates()
    // gets the value it was sent.
    void set(bool value)
    {
        can = value;
        emit canCheckForUpdatesChanged(value);
    }
};

} // namespace

class tst_UpdateService : public QObject {
    Q_OBJECT
private slots:
    void followsTheUpdaterOnLaterTurns()
    {
        ScriptedUpdater updater;
        UpdateService service(updater);
        QVERIFY(!service.canCheckForUpdates()); // not yet: delivery is queued
        QSignalSpy changes(&service, &UpdateService::canCheckForUpdatesChanged);
        QTRY_VERIFY(service.canCheckForUpdates());
        updater.set(false);
        // Still the old value: the updater has already changed, but the service learns of it on a
        // later turn.
        QVERIFY(service.canCheckForUpdates());
        QTRY_VERIFY(!service.canCheckForUpdates());
        // One change from the initial false to true, and one back to false.
        QCOMPARE(changes.count(), 2);
    }

    void checkLogsAndCallsTheUpdaterEachTime()
    {
        ScriptedUpdater updater;
        UpdateService service(updater);
        quorvik::test::LogCapture log(QStringLiteral("updates"));
        service.checkForUpdates();
        service.checkForUpdates();
        QCOMPARE(updater.checks, 2);
        QCOMPARE(log.lines(), QStringList(2, QStringLiteral("Manual update check triggered")));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_UpdateService)

} // namespace UpdateServiceTests

#include "tst_UpdateService.moc"
