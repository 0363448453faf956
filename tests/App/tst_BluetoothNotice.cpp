#include "App/BluetoothNoticeViewHost.h"
#include "App/FakePlatformRoles.h"
#include "App/IndicatorViewHost.h"
#include "App/LinuxPlatformRoles.h"
#include "App/ServiceContainer.h"
#include "Config/UserDefaults.h"
#include "Linux/X11/X11IndicatorPanel.h"
#include "Views/Theme/Tokens.h"
#include "support/PrivateXServer.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/XTestInput.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace BluetoothNoticeTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The window manager of a loaded machine can take seconds to map a window.
constexpr int mapTimeout = 30000;

bool viewable(xcb_window_t window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    xcb_disconnect(c);
    return result;
}

} // namespace

// The notice as the program builds it: the container over fakes but the X11 panels,
// with both views hosted, on a display of the test's own.
class tst_BluetoothNotice : public QObject {
    Q_OBJECT
private slots:
    void aBluetoothMicrophoneMapsTheNoticeAndSwitchAnswersIt()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        FakePlatform platform;
        PlatformRoles roles = platform.roles();
        addX11IndicatorPanels(roles);
        auto defaults = UserDefaults::makeTemporary();
        ServiceContainer c(std::move(roles), *defaults);
        Tokens::setThemeService(&c.theme());
        IndicatorViewHost indicatorView(c);
        BluetoothNoticeViewHost noticeView(c);
        // Most launches never show the notice: its view waits for the first one.
        QVERIFY(!noticeView.root());

        auto* panel = dynamic_cast<X11IndicatorPanel*>(c.bluetoothMicrophoneNotificationController().panel());
        QVERIFY(panel);
        const auto window = xcb_window_t(panel->window().winId());
        QVERIFY(!viewable(window));

        FakeAudioInput& input = *platform.audioInput;
        const auto mic
            = FakeAudioInput::makeDevice(QStringLiteral("mic"), QStringLiteral("Desk Mic"), AudioTransport::builtIn);
        const auto buds
            = FakeAudioInput::makeDevice(QStringLiteral("bt1"), QStringLiteral("Buds"), AudioTransport::bluetooth);
        input.setDevices({ mic });
        input.setDefaultID(QStringLiteral("mic"));
        c.bluetoothMicrophoneMonitor().start();
        QVERIFY(!noticeView.root());
        // Made when the prompt comes, before the panel maps, and bringing its card in
        // with the animation all the same.
        BluetoothMicrophoneNotificationController& notice = c.bluetoothMicrophoneNotificationController();
        bool builtForThePrompt = false;
        double cardOpacityAtFirst = -1;
        QMetaObject::Connection watching
            = connect(&notice, &BluetoothMicrophoneNotificationController::promptChanged, this, [&] {
                  if (!notice.hasPrompt())
                      return;
                  disconnect(watching);
                  builtForThePrompt = noticeView.root() != nullptr;
                  if (!builtForThePrompt)
                      return;
                  const QString card = QStringLiteral("bluetoothMicrophone.notification");
                  cardOpacityAtFirst = findItem(noticeView.root(), card)->opacity();
              });
        input.setDevices({ mic, buds });
        emit input.deviceConnected(buds);

        QTRY_VERIFY_WITH_TIMEOUT(viewable(window), mapTimeout);
        QVERIFY(builtForThePrompt);
        QCOMPARE(cardOpacityAtFirst, 0.0);
        QQuickItem* root = noticeView.root();
        QCOMPARE(findItem(root, QStringLiteral("bluetoothMicrophone.message"))->property("text").toString(),
            QStringLiteral("A new microphone Buds is connected. Do you want to switch to it?"));
        // The pointer reaches the panel only over the two buttons, once the card is
        // fully in.
        QQuickItem* keep = findItem(root, QStringLiteral("bluetoothMicrophone.keep"));
        QQuickItem* switchButton = findItem(root, QStringLiteral("bluetoothMicrophone.switch"));
        QTRY_COMPARE(findItem(root, QStringLiteral("bluetoothMicrophone.notification"))->scale(), 1.0);
        const auto sceneRect = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
        };
        QTRY_COMPARE(panel->inputShape(), (QList<QRect> { sceneRect(keep), sceneRect(switchButton) }));
        QVERIFY(sceneRect(keep).right() < sceneRect(switchButton).left());
        QVERIFY(keepScreenshot(panel->window().grabWindow(), QStringLiteral("bluetooth-notice")));

        // A real click on Switch makes the new microphone the one used, and the notice goes.
        XTestInput pointer;
        const QPoint at = panel->frame().topLeft() + sceneRect(switchButton).center();
        pointer.click(at);
        QTRY_VERIFY_WITH_TIMEOUT(!viewable(window), mapTimeout);
        QCOMPARE(defaults->stringValue(QStringLiteral("mic.deviceID")), QStringLiteral("bt1"));
        Tokens::setThemeService(nullptr);
    }
};

// A display of the test's own, with openbox: nothing else takes the pointer.
static int runTest(int argc, char** argv)
{
    PrivateXServer xserver(PrivateXServer::Options { QSize(1440, 900), true });
    if (!xserver.serveApplication())
        return 1;
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    tst_BluetoothNotice test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_BluetoothNotice, runTest)

} // namespace BluetoothNoticeTests

#include "tst_BluetoothNotice.moc"
