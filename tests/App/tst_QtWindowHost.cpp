/*
 * Drives the main window through its life by way of the delegate's static calls, with a real
 * QtWindowHost registered behind them. The delegate holds an open request until a host is set,
 * then the host builds the window, reuses it while it is merely hidden, and builds another after a
 * close.
 */
#include "App/QtWindowHost.h"
#include "Shell/QuorvikAppDelegate.h"

#include "support/TestEntry.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTest>

namespace QtWindowHostTests {

using namespace quorvik;

class tst_QtWindowHost : public QObject {
    Q_OBJECT
private slots:
    // Runs after a failed check too, so the delegate does not carry one test's stack-local host
    // into the next.
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    void routingCreatesTheMainWindowOnceAndBringsItBack()
    {
        QtWindowHost host;
        // Asked for before the host exists: opens when it arrives.
        QuorvikAppDelegate::openMainWindow();
        QCOMPARE(host.mainWindowsCreated(), 0);
        QuorvikAppDelegate::setHost(&host);
        QCOMPARE(host.mainWindowsCreated(), 1);
        QWindow* window = host.mainWindow();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("main"));
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QuorvikAppDelegate::openRoute(QStringLiteral("transforms"));
        QVERIFY(QuorvikAppDelegate::applicationShouldHandleReopen(true));
        QCOMPARE(host.mainWindowsCreated(), 1);

        // Hidden, then asked for again: the same window comes back.
        window->hide();
        QTRY_VERIFY(!window->isVisible());
        QuorvikAppDelegate::openMainWindow();
        QCOMPARE(host.mainWindowsCreated(), 1);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        int mains = 0;
        // Each visible "main" adds 1, so a duplicate the host's own counter missed would give 2.
        for (QWindow* w : QGuiApplication::topLevelWindows())
            mains += w->objectName() == u"main" && w->isVisible();
        QCOMPARE(mains, 1);

        // Closed: the window is destroyed, and the next open builds a new one.
        QPointer<QWindow> closing = window;
        window->close();
        QTRY_VERIFY(!closing);
        QVERIFY(!host.mainWindow());
        QuorvikAppDelegate::openMainWindow();
        // The count is of windows ever created, so the closed one still counts: 1 + 1 = 2.
        QCOMPARE(host.mainWindowsCreated(), 2);
        QVERIFY(QTest::qWaitForWindowExposed(host.mainWindow()));
    }
};

QUORVIK_TEST_MAIN(tst_QtWindowHost)

} // namespace QtWindowHostTests

#include "tst_QtWindowHost.moc"
