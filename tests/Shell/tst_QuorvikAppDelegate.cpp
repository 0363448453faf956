/*
 * Tests the static routing in QuorvikAppDelegate, which brings the main window forward or opens it
 * through a registered host and then posts notifications for routes and sign-in. A fake host
 * records the calls in order and keeps the ids of open windows. The host pointer is shared by all
 * tests through static state, so each test registers its own and cleanup removes it. Requests made
 * before a host exists are kept and carried out on registration.
 */
#include "Shell/QuorvikAppDelegate.h"
#include "Utilities/NotificationCenter.h"

#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace QuorvikAppDelegateTests {

using namespace quorvik;

namespace {

// Windows by id; records what routing asked of the platform.
struct FakeHost : MainWindowHost {
    QStringList calls;
    // Filled by openWindow, so a later bringForward for the same id succeeds.
    QStringList open;
    void activateApplication() override { calls << QStringLiteral("activate"); }
    bool bringForward(const QString& id) override
    {
        calls << QStringLiteral("front ") + id;
        // False tells the caller that no such window exists and it has to open one.
        return open.contains(id);
    }
    void openWindow(const QString& id) override
    {
        calls << QStringLiteral("open ") + id;
        open << id;
    }
};

} // namespace

class tst_QuorvikAppDelegate : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test, when its stack-allocated host is already gone, so the delegate does
    // not keep a dangling pointer.
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    void opensTheWindowOnceAndThenBringsItForward()
    {
        FakeHost host;
        QuorvikAppDelegate::setHost(&host);
        QuorvikAppDelegate::openMainWindow();
        // The order matters: bringing "main" forward is tried first, and since the fake has no
        // window yet it returns false, which leads to the open.
        QCOMPARE(host.calls,
            (QStringList { QStringLiteral("activate"), QStringLiteral("front main"), QStringLiteral("open main") }));
        host.calls.clear();
        QVERIFY(QuorvikAppDelegate::applicationShouldHandleReopen(true));
        // The window is open now, so bringForward succeeds and no second open follows.
        QCOMPARE(host.calls, (QStringList { QStringLiteral("activate"), QStringLiteral("front main") }));
        QCOMPARE(host.open, QStringList { QStringLiteral("main") });
    }

    void openingBeforeTheHostExistsIsNotLost()
    {
        // No host is registered here; the request has to be remembered until setHost below.
        QuorvikAppDelegate::openMainWindow();
        FakeHost host;
        QuorvikAppDelegate::setHost(&host);
        QCOMPARE(host.open, QStringList { QStringLiteral("main") });
        // Only once: a later registration opens nothing by itself.
        FakeHost other;
        // The kept request was used up by the first host, so this one receives no call at all.
        QuorvikAppDelegate::setHost(&other);
        QVERIFY(other.calls.isEmpty());
    }

    void notificationsFollowTheCall_data()
    {
        QTest::addColumn<bool>("route");
        QTest::newRow("route") << true;
        QTest::newRow("sign in") << false;
    }
    void notificationsFollowTheCall()
    {
        QFETCH(bool, route);
        FakeHost host;
        QuorvikAppDelegate::setHost(&host);
        // The default centre is shared by the whole process; the spy counts from here on.
        QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        if (route)
            QuorvikAppDelegate::openRoute(QStringLiteral("onboarding"));
        else
            QuorvikAppDelegate::openSignIn();
        QCOMPARE(posted.count(), 0); // not inside the call
        // The window is already open before the notification goes out, which gives its content a
        // chance to be there to receive it.
        QCOMPARE(host.open, QStringList { QStringLiteral("main") });
        // The post comes from a later turn of the event loop, which this wait runs.
        QTRY_COMPARE(posted.count(), 1);
        if (route) {
            QCOMPARE(posted.first().at(0).toString(), QStringLiteral("quorvik.openMainWindow.route"));
            QCOMPARE(posted.first().at(1).toMap(),
                (QVariantMap { { QStringLiteral("route"), QStringLiteral("onboarding") } }));
        } else {
            QCOMPARE(posted.first().at(0).toString(), QStringLiteral("quorvik.openSignIn"));
            // Sign-in carries no data: the second argument is an invalid QVariant, not an empty
            // map.
            QVERIFY(!posted.first().at(1).isValid());
        }
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_QuorvikAppDelegate)

} // namespace QuorvikAppDelegateTests

#include "tst_QuorvikAppDelegate.moc"
