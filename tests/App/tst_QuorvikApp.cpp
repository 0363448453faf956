#include "Account/AuthRecords.h"
#include "App/FakePlatformRoles.h"
#include "App/QuorvikApp.h"
#include "Audio/Meters/MicLevelMonitor.h"
#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyService.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Views/Components/MenuBarIcon.h"
#include "Views/Main/MainWindowFactory.h"
#include "Views/Main/MainWindowRoot.h"
#include "support/LogCapture.h"
#include "support/QuorvikPluginImport.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace QuorvikAppTests {

// The main window is QML.

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The class part of a window's WM_CLASS ("instance\0class\0").
QByteArray windowClass(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (!reply)
        return {};
    const QByteArray value(
        static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    const QList<QByteArray> parts = value.split('\0');
    return parts.value(1);
}

// Where on the screen a window of class `inner` shows inside a window of class
// `outer`: a tray icon docked in the tray host is reparented into the host's panel.
// Empty while there is none, or while it does not show yet: the host maps the icon
// after it reparents it, and a click before that goes to the host's own panel.
QRect dockedIn(const QByteArray& inner, const QByteArray& outer)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {};
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::function<xcb_window_t(xcb_window_t, bool)> walk = [&](xcb_window_t w, bool insideOuter) {
        const QByteArray cls = windowClass(c, w);
        if (insideOuter && cls == inner)
            return w;
        insideOuter = insideOuter || cls == outer;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return xcb_window_t(XCB_NONE);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        xcb_window_t found = XCB_NONE;
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i)
            found = walk(children[i], insideOuter);
        std::free(tree);
        return found;
    };
    const auto viewable = [c](xcb_window_t w) {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    };
    QRect area;
    if (const xcb_window_t icon = walk(root, false); icon != XCB_NONE && viewable(icon)) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, icon), nullptr);
        xcb_translate_coordinates_reply_t* origin
            = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, icon, root, 0, 0), nullptr);
        if (geometry && origin)
            area = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
    }
    xcb_disconnect(c);
    return area;
}

} // namespace

class tst_QuorvikApp : public QObject {
    Q_OBJECT
private slots:
    void init() { qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8()); }

    void startsIntoTheTrayAndQuits()
    {
        FakePlatform platform;
        auto defaults = UserDefaults::makeTemporary();
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QuorvikApp app(platform.roles(), *defaults);
        // Signed out: the first turn of the event loop reads the saved session, which
        // brings the menu's items, and then brings the window forward for signing in,
        // once.
        LogCapture firstRun(QStringLiteral("first-run"));
        QSignalSpy checked(&app.firstRun(), &FirstRunTrigger::checked);

        QVERIFY(app.processStartDate() >= before);
        QVERIFY(app.processStartDate() <= QDateTime::currentDateTimeUtc());
        QCOMPARE(app.processStartDate().timeSpec(), Qt::UTC);
        QCOMPARE(QuorvikAppDelegate::host(), &app.windowHost());
        QCOMPARE(app.windowHost().mainWindowsCreated(), 0); // the tray is the way in

        QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable()); // the test session runs a tray
        QVERIFY(app.trayIcon()->isVisible());
        QVERIFY(!app.trayIcon()->icon().isNull());
        QCOMPARE(app.trayIcon()->icon().availableSizes().value(0), QSize(MenuBarIcon::size, MenuBarIcon::size));
        // The session's tray host is trayer: the icon's window ends up inside its panel.
        QTRY_VERIFY_WITH_TIMEOUT(!dockedIn(QCoreApplication::applicationName().toUtf8(), "trayer").isEmpty(), 20000);
        QCOMPARE(QGuiApplication::windowIcon().availableSizes().value(0), QSize(MenuBarIcon::size, MenuBarIcon::size));

        if (checked.isEmpty())
            QVERIFY(checked.wait());
        QAction* quit = app.menu()->findChild<QAction*>(QStringLiteral("menu.quit"));
        QVERIFY(quit);
        QCOMPARE(quit->text(), QStringLiteral("Quit Quorvik\tCtrl+Q"));
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        QMetaObject::invokeMethod(quit, &QAction::trigger, Qt::QueuedConnection);
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(quitting.count(), 1);
        QCOMPARE(firstRun.lines(),
            QStringList { QStringLiteral("First run: signed out — opening main window to Sign In gate") });
        QCOMPARE(app.windowHost().mainWindowsCreated(), 1);
        QVERIFY(app.windowHost().mainWindow()->isVisible());
    }

    // A right click on the icon docked in the session's tray opens the menu, "Open
    // Quorvik" first.
    void aRightClickOnTheIconOpensTheMenu()
    {
        FakePlatform platform;
        auto defaults = UserDefaults::makeTemporary();
        QuorvikApp app(platform.roles(), *defaults);
        QRect icon;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(icon = dockedIn(QCoreApplication::applicationName().toUtf8(), "trayer")).isEmpty(), 20000);
        QVERIFY(!app.menu()->isVisible());
        // Signed out, the first run opens the window: the click comes once it is up and
        // the window manager has let go of the keyboard, which it holds while it maps a
        // window. A menu opened meanwhile could not take the keyboard, and the Escape
        // below would go to the window instead.
        QTRY_VERIFY(app.windowHost().mainWindow() && app.windowHost().mainWindow()->isActive());
        XTestInput input;
        QTRY_VERIFY(input.keyboardFree());
        input.click(icon.center(), 3);
        QTRY_VERIFY(app.menu()->isVisible());
        QVERIFY2(!input.keyboardFree(), "the open menu holds the keyboard");
        QCOMPARE(app.menu()->actions().first()->objectName(), QStringLiteral("menu.open"));
        QCOMPARE(app.menu()->actions().first()->text(), QStringLiteral("Open Quorvik"));
        QVERIFY(app.menu()->findChild<QAction*>(QStringLiteral("menu.quit")));
        input.keys({ XK_Escape });
        QTRY_VERIFY(!app.menu()->isVisible());
    }

    // A left click (the tray's activation) opens the main window, as another desktop's
    // dock icon does, and after a close on the route it showed last; a restart still
    // starts in the tray alone.
    void aLeftClickOnTheIconOpensTheWindowOnItsLastRoute()
    {
        TestBackend backend;
        backend.installAsBackend();
        FakePlatform platform;
        platform.keychain.items.insert(QStringLiteral("auth_session_v2"),
            QString::fromUtf8(StoredSession { QStringLiteral("access"), QStringLiteral("refresh"),
                QStringLiteral("password"), AuthUser { QStringLiteral("u-1"), QStringLiteral("u@example.com") } }
                                  .encoded()));
        platform.accessibility = PermissionStatus::granted;
        auto defaults = UserDefaults::makeTemporary();
        defaults->setValue(QStringLiteral("onboarding.completed"), true);
        // Every permission granted: nothing brings the window forward at the start.
        const auto grantedRoles = [&platform] {
            PlatformRoles roles = platform.roles();
            static_cast<FakeMicrophoneAccess&>(*roles.microphoneAccess).current = MicrophoneAccess::Status::authorized;
            return roles;
        };
        XTestInput input;
        {
            QuorvikApp app(grantedRoles(), *defaults);
            QSignalSpy checked(&app.firstRun(), &FirstRunTrigger::checked);
            QTRY_COMPARE(checked.count(), 1);
            QCOMPARE(app.windowHost().mainWindowsCreated(), 0);
            QRect icon;
            QTRY_VERIFY_WITH_TIMEOUT(
                !(icon = dockedIn(QCoreApplication::applicationName().toUtf8(), "trayer")).isEmpty(), 20000);

            input.click(icon.center(), 1);
            QTRY_VERIFY(app.windowHost().mainWindow() && app.windowHost().mainWindow()->isVisible());
            QVERIFY(!app.menu()->isVisible());
            MainWindowRoot* root = MainWindowFactory::root(app.windowHost().mainWindow());
            QVERIFY(root);
            root->nav()->select(NavigationModel::Route::history);

            app.windowHost().mainWindow()->close();
            QTRY_VERIFY(!app.windowHost().mainWindow());
            input.click(icon.center(), 1);
            QTRY_VERIFY(app.windowHost().mainWindow() && app.windowHost().mainWindow()->isVisible());
            QCOMPARE(app.windowHost().mainWindowsCreated(), 2);
            root = MainWindowFactory::root(app.windowHost().mainWindow());
            QCOMPARE(root->nav()->route(), NavigationModel::Route::history);
            QVERIFY(!app.menu()->isVisible());
        }
        QuorvikApp restarted(grantedRoles(), *defaults);
        QSignalSpy checked(&restarted.firstRun(), &FirstRunTrigger::checked);
        QTRY_COMPARE(checked.count(), 1);
        QCOMPARE(restarted.windowHost().mainWindowsCreated(), 0);
    }

    // The keychain is read once the tray icon is shown, on the event loop's first turn,
    // and a saved session is still the first thing every part sees: the launch's check
    // takes it as the start (a restore is no sign-in that would call the check off),
    // decides for a signed-in user, and the menu is the signed-in one.
    void theSavedSessionIsReadOnceTheIconIsShown()
    {
        TestBackend backend;
        backend.installAsBackend();
        FakePlatform platform;
        platform.keychain.items.insert(QStringLiteral("auth_session_v2"),
            QString::fromUtf8(StoredSession { QStringLiteral("access"), QStringLiteral("refresh"),
                QStringLiteral("password"), AuthUser { QStringLiteral("u-1"), QStringLiteral("u@example.com") } }
                                  .encoded()));
        platform.accessibility = PermissionStatus::granted;
        auto defaults = UserDefaults::makeTemporary();
        defaults->setValue(QStringLiteral("onboarding.completed"), true);
        PlatformRoles roles = platform.roles();
        static_cast<FakeMicrophoneAccess&>(*roles.microphoneAccess).current = MicrophoneAccess::Status::authorized;

        QuorvikApp app(std::move(roles), *defaults);
        QVERIFY(app.trayIcon()->isVisible());
        QVERIFY(!platform.journal.contains(QStringLiteral("keychain")));

        QSignalSpy checked(&app.firstRun(), &FirstRunTrigger::checked);
        QVERIFY(checked.wait());
        QVERIFY(platform.journal.contains(QStringLiteral("keychain")));
        QVERIFY(app.container().auth().isSignedIn());
        QCOMPARE(app.windowHost().mainWindowsCreated(), 0);
        QTRY_VERIFY(app.menu()->findChild<QAction*>(QStringLiteral("menu.status")));
        QCOMPARE(
            app.menu()->findChild<QAction*>(QStringLiteral("menu.status"))->text(), QStringLiteral("Status: Ready"));
        QVERIFY(app.menu()->findChild<QAction*>(QStringLiteral("menu.signOut")));
    }

    // The window the program opens reaches the container's own services: the
    // microphone test runs the container's level monitor, a rebind lifts its grabs.
    void theWindowsModalsUseTheContainer()
    {
        TestBackend backend;
        backend.installAsBackend();
        FakePlatform platform;
        platform.keychain.items.insert(QStringLiteral("auth_session_v2"),
            QString::fromUtf8(StoredSession { QStringLiteral("access"), QStringLiteral("refresh"),
                QStringLiteral("password"), AuthUser { QStringLiteral("u-1"), QStringLiteral("u@example.com") } }
                                  .encoded()));
        auto defaults = UserDefaults::makeTemporary();
        defaults->setValue(QStringLiteral("onboarding.completed"), true);
        QuorvikApp app(platform.roles(), *defaults);
        platform.audioInput->setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        platform.audioInput->setDefaultID("mic");
        QuorvikAppDelegate::openMainWindow();
        MainWindowRoot* root = MainWindowFactory::root(app.windowHost().mainWindow());
        QVERIFY(root);
        QTRY_COMPARE(root->phase(), MainWindowRoot::Phase::ready);

        MicLevelMonitor& monitor = app.container().micLevel();
        root->presentModal(ModalKind::testMic());
        QTRY_COMPARE(monitor.state(), MicState::running);
        root->closeModal();
        QTRY_COMPARE(monitor.state(), MicState::idle);

        HotkeyService& hotkeys = app.container().hotkeyService();
        root->presentModal(ModalKind::rebind(RebindTarget::record()));
        QVERIFY(hotkeys.suppressRecordForCapture());
        root->presentModal(ModalKind::rebind(RebindTarget::ask()));
        QVERIFY(hotkeys.suppressRecordForCapture());
        root->presentModal(ModalKind::testMic());
        QVERIFY(!hotkeys.suppressRecordForCapture());
        root->presentModal(ModalKind::rebind(RebindTarget::cancel()));
        QVERIFY(hotkeys.suppressRecordForCapture());
        // The window going takes its hold with it.
        app.windowHost().mainWindow()->close();
        QTRY_VERIFY(!hotkeys.suppressRecordForCapture());
    }

private:
    QTemporaryDir m_home;
};

QUORVIK_TEST_MAIN(tst_QuorvikApp)

} // namespace QuorvikAppTests

#include "tst_QuorvikApp.moc"
