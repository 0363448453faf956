/*
 * Checks the permission status reported for X11: granted on the running server, denied when the
 * display is unreachable, malformed or not named at all.
 */
#include "Linux/X11/X11AccessibilityStatus.h"

#include "support/TestEntry.h"

#include <QTest>

namespace X11AccessibilityStatusTests {

using namespace quorvik;

class tst_X11AccessibilityStatus : public QObject {
    Q_OBJECT
private slots:
    void grantedOnTheTestSessionsXServer()
    {
        // Xvfb has XTest and XInput 2.
        QCOMPARE(X11AccessibilityStatus::current(), PermissionStatus::granted);
    }

    void deniedWithoutAnXServer_data()
    {
        QTest::addColumn<QByteArray>("display");
        // This name is well formed and fails only on connecting; the next has no colon, so it
        // cannot even be parsed.
        QTest::newRow("no such display") << QByteArray(":987654");
        QTest::newRow("malformed") << QByteArray("not a display");
    }
    void deniedWithoutAnXServer()
    {
        QFETCH(QByteArray, display);
        QCOMPARE(X11AccessibilityStatus::current(display), PermissionStatus::denied);
    }

    void deniedWithoutDisplayVariable()
    {
        const QByteArray saved = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        const PermissionStatus status = X11AccessibilityStatus::current();
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave later tests without DISPLAY.
        qputenv("DISPLAY", saved);
        QCOMPARE(status, PermissionStatus::denied);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_X11AccessibilityStatus)

} // namespace X11AccessibilityStatusTests

#include "tst_X11AccessibilityStatus.moc"
