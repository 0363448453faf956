#include "App/QuorvikApp.h"
#include "Views/Components/MenuBarIcon.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace quorvik;

class tst_QuorvikApp : public QObject {
    Q_OBJECT
private slots:
    void trayMenuQuits()
    {
        QuorvikApp app;
        QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable()); // the test session runs a tray
        QVERIFY(app.trayIcon()->isVisible());
        QVERIFY(!app.trayIcon()->icon().isNull());
        QCOMPARE(app.trayIcon()->icon().availableSizes().value(0), QSize(MenuBarIcon::size, MenuBarIcon::size));
        const QList<QAction*> actions = app.menu()->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.last()->text(), QStringLiteral("Quit Quorvik"));

        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        QTimer::singleShot(0, actions.last(), &QAction::trigger);
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(quit.count(), 1);
    }
};

QTEST_MAIN(tst_QuorvikApp)
#include "tst_QuorvikApp.moc"
