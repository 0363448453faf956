#include "App/FakePlatformRoles.h"
#include "App/QuorvikApp.h"
#include "Config/UserDefaults.h"
#include "Shell/QuorvikAppDelegate.h"
#include "support/LogCapture.h"
#include "support/QuorvikPluginImport.h"
#include "support/TestEntry.h"

#include <QApplication>
#include <QQmlExtensionPlugin>
#include <QTemporaryDir>
#include <QTest>

namespace QuorvikAppWithoutTrayTests {

// The main window is QML.

using namespace quorvik;
using namespace quorvik::test;

// Offscreen, no tray host answers: the icon could not be seen, so the program opens
// its main window instead of waiting in a tray that is not there.
class tst_QuorvikAppWithoutTray : public QObject {
    Q_OBJECT
private slots:
    void opensTheMainWindowWhenNoTrayIsThere()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        FakePlatform platform;
        auto defaults = UserDefaults::makeTemporary();
        LogCapture log(QStringLiteral("app"));
        {
            QuorvikApp app(platform.roles(), *defaults);
            QCOMPARE(app.windowHost().mainWindowsCreated(), 1);
            QVERIFY(app.windowHost().mainWindow()->isVisible());
            QCOMPARE(log.matching(QStringLiteral("No system tray")).size(), 1);
        }
        QCOMPARE(QuorvikAppDelegate::host(), nullptr);
    }
};

QUORVIK_TEST_MAIN(tst_QuorvikAppWithoutTray)

} // namespace QuorvikAppWithoutTrayTests

#include "tst_QuorvikAppWithoutTray.moc"
