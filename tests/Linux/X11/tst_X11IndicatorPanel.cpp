#include "Indicator/BluetoothMicrophoneNotificationController.h"
#include "Indicator/IndicatorController.h"
#include "Linux/X11/X11IndicatorPanel.h"

#include "support/FakeAudioInput.h"
#include "support/ManualContinuousTimer.h"
#include "support/PrivateXServer.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XWindowReads.h"

#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegion>
#include <QSet>
#include <QtTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace X11IndicatorPanelTests {

using namespace quorvik;
using Kind = IndicatorState::Kind;
using Region = IndicatorHitRegion;

namespace {

test::PrivateXServer* server = nullptr;
// The window manager of a loaded machine can take seconds to map a window.
constexpr int mapTimeout = 30000;

// Clicks and hover changes as a panel's delegate receives them.
struct RecordingDelegate : IndicatorInteractionDelegate {
    QList<Region> clicks;
    QList<std::optional<Region>> hovers;
    void indicatorClicked(Region region) override { clicks.append(region); }
    void indicatorHoverChanged(std::optional<Region> region) override { hovers.append(region); }
};

// A connection of the test's own, to see what the X server sees.
class Inspector {
public:
    Inspector()
        : m_c(xcb_connect(server->displayName().constData(), nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
    {
    }
    ~Inspector() { xcb_disconnect(m_c); }
    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name) const
    {
        auto reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }
    bool viewable(xcb_window_t w) const { return test::xViewable(m_c, w); }
    QRect geometry(xcb_window_t w) const { return test::xGeometry(m_c, m_root, w); }
    QList<quint32> cardinals(xcb_window_t w, const char* property, xcb_atom_t type) const
    {
        QList<quint32> out;
        auto reply = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(property), type, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply));
            out = QList<quint32>(v, v + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return out;
    }
    QStringList states(xcb_window_t w) const
    {
        QStringList names;
        for (quint32 a : cardinals(w, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
            auto reply = xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, a), nullptr);
            if (reply)
                names << QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
            std::free(reply);
        }
        return names;
    }
    // WM_HINTS' input field, when its flag is set.
    std::optional<bool> inputHint(xcb_window_t w) const
    {
        const auto hints = cardinals(w, "WM_HINTS", atom("WM_HINTS"));
        if (hints.size() < 2 || !(hints[0] & 1))
            return std::nullopt;
        return hints[1] != 0;
    }
    QRegion inputShape(xcb_window_t w) const { return test::xShape(m_c, w, XCB_SHAPE_SK_INPUT); }
    // Where, over the window's area, a press goes to the window or to one of the windows
    // holding it (the window manager's frame) rather than to what lies below, in root
    // coordinates: a press outside the window's input shape still goes to a frame whose
    // own input shape takes it.
    QRegion inputOnScreen(xcb_window_t w) const
    {
        const QRect area = geometry(w);
        QRegion out = inputShape(w).translated(area.topLeft());
        for (xcb_window_t at = w;;) {
            auto tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, at), nullptr);
            const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
            std::free(tree);
            if (parent == XCB_NONE || parent == m_root)
                return out & area;
            out |= inputShape(parent).translated(geometry(parent).topLeft());
            at = parent;
        }
    }
    // Asks the window manager for the frame extents of a window it does not manage;
    // it answers by setting them once it has handled every event queued to it before.
    xcb_window_t askWindowManager()
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
        return w;
    }
    bool windowManagerAnswered(xcb_window_t asked)
    {
        readEvents();
        return m_answered.contains(asked);
    }
    // The root's pixel at a point, as 0xRRGGBB.
    quint32 pixel(QPoint p) const
    {
        auto reply = xcb_get_image_reply(m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(p.x()), qint16(p.y()), 1, 1, ~0u), nullptr);
        quint32 value = 0;
        if (reply && xcb_get_image_data_length(reply) >= 4)
            value = *reinterpret_cast<const quint32*>(xcb_get_image_data(reply)) & 0xFFFFFF;
        std::free(reply);
        return value;
    }
    // A plain window covering the screen below everything, counting presses on it.
    xcb_window_t makeWindowBelow(quint32 colour)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        const quint32 values[] = { colour, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE };
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 1440, 900, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_c, w);
        xcb_flush(m_c);
        return w;
    }
    // An ordinary window, as an editor would have, that the window manager may focus.
    xcb_window_t makeFocusableWindow()
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 100, 100, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        const quint32 hints[] = { 1, 1, 0, 0, 0, 0, 0, 0, 0 }; // input: True
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        xcb_map_window(m_c, w);
        xcb_flush(m_c);
        return w;
    }
    // A desktop panel along the bottom edge, `height` high, that the window manager keeps
    // ordinary windows clear of.
    xcb_window_t makeBottomPanel(int height)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 900 - height, 1440, quint16(height), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        const quint32 strut[] = { 0, 0, 0, quint32(height), 0, 0, 0, 0, 0, 0, 0, 1439 };
        xcb_change_property(
            m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
        xcb_map_window(m_c, w);
        xcb_flush(m_c);
        return w;
    }
    // Asks the window manager to put a managed window into full screen or out of it.
    void setFullScreen(xcb_window_t w, bool fullScreen)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = atom("_NET_WM_STATE");
        message.data.data32[0] = fullScreen ? 1 : 0;
        message.data.data32[1] = atom("_NET_WM_STATE_FULLSCREEN");
        message.data.data32[3] = 2;
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
    }
    // Asks the window manager to focus a window, as a pager would.
    void activate(xcb_window_t w)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
    }
    xcb_window_t focus() const
    {
        auto reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const xcb_window_t w = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return w;
    }
    int pressesSeen()
    {
        readEvents();
        return m_presses;
    }
    void click(QPoint press, QPoint release)
    {
        xcb_test_fake_input(
            m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(press.x()), qint16(press.y()), 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(
            m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(release.x()), qint16(release.y()), 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }
    void sync() const { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    void readEvents()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS)
                ++m_presses;
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                if (change->atom == atom("_NET_FRAME_EXTENTS"))
                    m_answered.insert(change->window);
            }
            std::free(e);
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root;
    int m_presses = 0;
    QSet<xcb_window_t> m_answered;
};

xcb_window_t idOf(X11IndicatorPanel& panel)
{
    return xcb_window_t(panel.window().winId());
}

struct ControllerFixture {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    X11IndicatorPanel* panel = nullptr;
    std::unique_ptr<IndicatorController> controller;
    explicit ControllerFixture(bool alwaysVisible = true)
    {
        defaults->setValue(QStringLiteral("indicator.alwaysVisible"), alwaysVisible);
        auto owned = std::make_unique<X11IndicatorPanel>(IndicatorController::hiddenSize);
        panel = owned.get();
        controller = std::make_unique<IndicatorController>(*defaults, std::move(owned));
    }
};

// The controller with timers that never fire by themselves: whatever moves the panel
// is an event, never a tick of the position poll.
struct UnpolledFixture {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    X11IndicatorPanel* panel = nullptr;
    test::ManualContinuousTimer* polling = nullptr;
    std::unique_ptr<IndicatorController> controller;
    UnpolledFixture()
    {
        auto owned = std::make_unique<X11IndicatorPanel>(IndicatorController::hiddenSize);
        panel = owned.get();
        controller = std::make_unique<IndicatorController>(
            *defaults, std::move(owned), nullptr, [this](IndicatorController::Timer which) {
                auto timer = std::make_unique<test::ManualContinuousTimer>();
                if (which == IndicatorController::Timer::positionPolling)
                    polling = timer.get();
                return timer;
            });
    }
};

int availableBottom()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    return available.y() + available.height();
}

} // namespace

class tst_X11IndicatorPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server && server->isRunning()); }

    void placementOnTheServer()
    {
        Inspector x;
        ControllerFixture f;
        const xcb_window_t id = idOf(*f.panel);
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(id), mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(id), QRect(615, 856, 210, 40), mapTimeout);
        f.controller->setPosition(IndicatorPosition::topMiddle);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(id), QRect(615, 4, 210, 40), mapTimeout);
        f.controller->setAlwaysVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(!x.viewable(id), mapTimeout);
    }

    void alwaysVisibleOffMapsNothing()
    {
        Inspector x;
        ControllerFixture f(false);
        QCoreApplication::processEvents();
        x.sync();
        QVERIFY(!f.panel->window().handle() || !x.viewable(idOf(*f.panel)));
    }

    void desktopHintsSurviveAReShow()
    {
        Inspector x;
        ControllerFixture f;
        const xcb_window_t id = idOf(*f.panel);
        for (int round = 0; round < 2; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(x.viewable(id), mapTimeout);
            // The hints are also sent as messages right after the map, which the window
            // manager handles in turn.
            const xcb_window_t asked = x.askWindowManager();
            QTRY_VERIFY_WITH_TIMEOUT(x.windowManagerAnswered(asked), mapTimeout);
            const QStringList states = x.states(id);
            QVERIFY2(states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(states.join(' ')));
            QVERIFY2(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(states.join(' ')));
            QVERIFY2(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")), qPrintable(states.join(' ')));
            QCOMPARE(x.cardinals(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), QList<quint32> { 0xFFFFFFFF });
            QCOMPARE(x.inputHint(id), false);
            f.controller->hide();
            QTRY_VERIFY_WITH_TIMEOUT(!x.viewable(id), mapTimeout);
            f.controller->show(IndicatorState::idle());
        }
    }

    void inputShapeFollowsTheAllowLists()
    {
        Inspector x;
        ControllerFixture f;
        const xcb_window_t id = idOf(*f.panel);
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(id), mapTimeout);
        f.controller->reportHitRect(Region::bar, QRectF(20, 5, 170, 30));
        f.controller->reportHitRect(Region::close, QRectF(300, 8, 20, 20));
        f.controller->reportHitRect(Region::copyText, QRectF(270, 8, 20, 20));
        f.controller->reportHitRect(Region::transcript, QRectF(12, 40, 300, 40));
        QTRY_COMPARE_WITH_TIMEOUT(x.inputShape(id), QRegion(20, 5, 170, 30), mapTimeout);

        f.controller->show(IndicatorState::simple(Kind::processing));
        QTRY_COMPARE_WITH_TIMEOUT(x.inputShape(id), QRegion(), mapTimeout);
        f.controller->show(IndicatorState::simple(Kind::recording));
        QTRY_COMPARE_WITH_TIMEOUT(x.inputShape(id), QRegion(), mapTimeout);
        f.controller->show(IndicatorState::result(QStringLiteral("t"), true));
        QTRY_COMPARE_WITH_TIMEOUT(
            x.inputShape(id), QRegion(300, 8, 20, 20) + QRegion(270, 8, 20, 20) + QRegion(12, 40, 300, 40), mapTimeout);
        f.controller->show(IndicatorState::simple(Kind::signInRequired));
        QTRY_COMPARE_WITH_TIMEOUT(x.inputShape(id), QRegion(0, 0, 360, 52), mapTimeout);
        f.controller->hide();
        QTRY_COMPARE_WITH_TIMEOUT(x.inputShape(id), QRegion(), mapTimeout);
    }

    void regionsTakeWholeClicksOnly()
    {
        Inspector x;
        const xcb_window_t below = x.makeWindowBelow(0xFF0000);
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(below), mapTimeout);
        // A click beside the panel reaches the window below.
        x.click({ 700, 500 }, { 700, 500 });
        QTRY_COMPARE_WITH_TIMEOUT(x.pressesSeen(), 1, mapTimeout);

        RecordingDelegate delegate;
        X11IndicatorPanel panel(QSize(200, 60));
        panel.container().interactionDelegate = &delegate;
        panel.container().regions
            = { { Region::close, QRectF(60, 10, 40, 20) }, { Region::copyText, QRectF(10, 10, 40, 20) } };
        panel.setAcceptsMouse(true);
        panel.setFrame(QRect(100, 100, 200, 60));
        panel.orderFront();
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(idOf(panel)), mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(idOf(panel)), QRect(100, 100, 200, 60), mapTimeout);
        const QRegion regions = QRegion(10, 10, 40, 20) + QRegion(60, 10, 40, 20);
        QTRY_COMPARE_WITH_TIMEOUT(x.inputShape(idOf(panel)), regions, mapTimeout);
        // Until the panel has shaped the window manager's frame, which it can do only
        // once it is mapped into it, the frame takes every press over the panel.
        QTRY_COMPARE_WITH_TIMEOUT(x.inputOnScreen(idOf(panel)), regions.translated(100, 100), mapTimeout);
        // openbox clears the frame's input shape whenever it resizes the frame, until it
        // has handled the panel's shape change that came after the map (from then on it
        // copies the panel's shape to the frame itself): clicks wait until it has handled
        // everything sent before.
        const xcb_window_t asked = x.askWindowManager();
        QTRY_VERIFY_WITH_TIMEOUT(x.windowManagerAnswered(asked), mapTimeout);

        // Inside the panel, outside every region: the window below gets it too.
        x.click({ 250, 150 }, { 250, 150 });
        QTRY_COMPARE_WITH_TIMEOUT(x.pressesSeen(), 2, mapTimeout);
        x.click({ 120, 115 }, { 121, 116 });
        QTRY_COMPARE_WITH_TIMEOUT(delegate.clicks, QList<Region> { Region::copyText }, mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(delegate.hovers.last(), std::optional<Region>(Region::copyText), mapTimeout);

        // Pressed on one region, released on the other: nothing. Then one more whole
        // click, so the test knows the cancelled one was handled.
        x.click({ 120, 115 }, { 170, 115 });
        x.click({ 170, 115 }, { 170, 115 });
        QTRY_COMPARE_WITH_TIMEOUT(delegate.clicks.size(), 2, mapTimeout);
        QCOMPARE(delegate.clicks, (QList<Region> { Region::copyText, Region::close }));
        QCOMPARE(x.pressesSeen(), 2);
        panel.container().interactionDelegate = nullptr;
    }

    // The bounding shape follows the drawing, often every frame while it animates, and
    // each change exposes the window; the input shape and the frame's copy of it (three
    // round trips on the main thread, which also answers a paste's target) go out only
    // when they change or the window is mapped anew.
    void aChangingDrawingLeavesTheInputShapeAsSent()
    {
        Inspector x;
        X11IndicatorPanel panel(QSize(200, 60));
        panel.container().regions = { { Region::close, QRectF(60, 10, 40, 20) } };
        panel.setAcceptsMouse(true);
        panel.setDrawnRects(QList<QRect> { { 0, 0, 120, 60 } });
        panel.setFrame(QRect(100, 100, 200, 60));
        panel.orderFront();
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(idOf(panel)), mapTimeout);
        const QRegion region(60, 10, 40, 20);
        QTRY_COMPARE_WITH_TIMEOUT(x.inputOnScreen(idOf(panel)), region.translated(100, 100), mapTimeout);

        const int sent = panel.inputShapings();
        for (const int width : { 130, 140, 150 })
            panel.setDrawnRects(QList<QRect> { { 0, 0, width, 60 } });
        QCOMPARE(panel.inputShapings(), sent);
        panel.container().regions = { { Region::close, QRectF(70, 10, 40, 20) } };
        panel.containerChanged();
        QCOMPARE(panel.inputShapings(), sent + 1);
        QTRY_COMPARE_WITH_TIMEOUT(x.inputOnScreen(idOf(panel)), QRegion(170, 110, 40, 20), mapTimeout);

        // Shown again, into a frame that has none of it: sent again.
        panel.orderOut();
        QTRY_VERIFY_WITH_TIMEOUT(!x.viewable(idOf(panel)), mapTimeout);
        panel.orderFront();
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(idOf(panel)), mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.inputOnScreen(idOf(panel)), QRegion(170, 110, 40, 20), mapTimeout);
        QVERIFY(panel.inputShapings() > sent + 1);
    }

    void bluetoothPromptBesideTheIndicator()
    {
        Inspector x;
        ControllerFixture f;
        test::FakeAudioInput input;
        BluetoothMicrophoneMonitor monitor(
            input, *f.defaults, std::chrono::seconds(5), [](std::chrono::milliseconds) -> QCoro::Task<> {
                QObject never;
                co_await qCoro(&never, &QObject::destroyed);
            });
        auto owned = std::make_unique<X11IndicatorPanel>(BluetoothMicrophoneNotificationController::panelSize);
        X11IndicatorPanel* panel = owned.get();
        BluetoothMicrophoneNotificationController prompt(monitor, *f.controller, std::move(owned));
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(idOf(*f.panel)), mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(idOf(*f.panel)), QRect(615, 856, 210, 40), mapTimeout);

        monitor.deviceConnected("bt1", "Buds", QStringLiteral("mic"), QStringLiteral("Desk Mic"));
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(idOf(*panel)), mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(idOf(*panel)), QRect(538, 732, 364, 116), mapTimeout);
        QCOMPARE(x.inputHint(idOf(*panel)), false);
        prompt.reportHitRect(IndicatorHitRegion::keepMicrophone, QRectF(140, 70, 100, 30));
        prompt.reportHitRect(IndicatorHitRegion::switchMicrophone, QRectF(250, 70, 90, 30));
        QTRY_COMPARE_WITH_TIMEOUT(
            x.inputShape(idOf(*panel)), QRegion(140, 70, 100, 30) + QRegion(250, 70, 90, 30), mapTimeout);

        int choices = 0;
        connect(&monitor, &BluetoothMicrophoneMonitor::promptChanged, this, [&] { choices += !monitor.prompt(); });
        x.click({ 538 + 260, 732 + 80 }, { 538 + 261, 732 + 81 });
        QTRY_VERIFY_WITH_TIMEOUT(!x.viewable(idOf(*panel)), mapTimeout);
        QCOMPARE(choices, 1);
        QCOMPARE(f.defaults->stringValue(QStringLiteral("mic.deviceID")), QStringLiteral("bt1"));

        // The next prompt follows the indicator when it moves.
        monitor.deviceConnected("bt2", "Headset", QStringLiteral("bt1"), QStringLiteral("Buds"));
        // Withdrawn, the prompt already stands where it was; the window manager then
        // reparents it into a new frame at the screen's corner and moves the frame into
        // place before mapping it: its place counts once it is mapped.
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(idOf(*panel)), mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(idOf(*panel)), QRect(538, 732, 364, 116), mapTimeout);
        f.controller->setPosition(IndicatorPosition::topMiddle);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(idOf(*panel)), QRect(538, 52, 364, 116), mapTimeout);
        QCOMPARE(choices, 1);
    }

    void clearAreaShowsTheWindowBelow()
    {
        Inspector x;
        const xcb_window_t below = x.makeWindowBelow(0xFF0000);
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(below), mapTimeout);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nRectangle { color: \"#00ff00\" }", QUrl());
        std::unique_ptr<QQuickItem> content(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(content, qPrintable(component.errorString()));

        X11IndicatorPanel panel(QSize(200, 60));
        panel.setContent(content.get());
        panel.setDrawnRects(QList<QRect> { { 0, 0, 100, 60 } });
        panel.setFrame(QRect(300, 300, 200, 60));
        panel.orderFront();
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(idOf(panel)), mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.pixel({ 350, 330 }), 0x00FF00u, mapTimeout);
        QCOMPARE(x.pixel({ 450, 330 }), 0xFF0000u);
        content->setParentItem(nullptr);
    }

    // The sign-in prompt takes the focus, and gives it back when it ends; the usage-limit
    // prompt comes up over the field a dictation goes to and leaves the focus there.
    void focusMovesOnlyToAPromptAndBack_data()
    {
        QTest::addColumn<Kind>("prompt");
        QTest::addColumn<bool>("takesFocus");
        QTest::newRow("sign-in") << Kind::signInRequired << true;
        QTest::newRow("usage limit") << Kind::usageLimitReached << false;
    }
    void focusMovesOnlyToAPromptAndBack()
    {
        QFETCH(Kind, prompt);
        QFETCH(bool, takesFocus);
        Inspector x;
        const xcb_window_t editor = x.makeFocusableWindow();
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(editor), mapTimeout);
        x.activate(editor);
        QTRY_COMPARE_WITH_TIMEOUT(x.focus(), editor, mapTimeout);

        // The indicator itself never takes the focus.
        ControllerFixture f;
        const xcb_window_t id = idOf(*f.panel);
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(id), mapTimeout);
        x.sync();
        QCOMPARE(x.focus(), editor);

        f.controller->show(IndicatorState::simple(prompt));
        if (takesFocus) {
            QTRY_COMPARE_WITH_TIMEOUT(x.focus(), id, mapTimeout);
        } else {
            // Shown and taking the pointer (the mouse policy is in force)...
            QTRY_COMPARE_WITH_TIMEOUT(x.inputShape(id), QRegion(0, 0, 360, 52), mapTimeout);
            // ...and once the server has every request Qt made for the window, it still
            // tells the window manager that it takes no input, so no one focuses it.
            xcb_connection_t* qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
            std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
            QCOMPARE(x.inputHint(id), std::optional<bool>(false));
            QCOMPARE(x.focus(), editor);
        }
        f.controller->show(IndicatorState::idle());
        QTRY_COMPARE_WITH_TIMEOUT(x.focus(), editor, mapTimeout);
        QCOMPARE(x.inputHint(id), std::optional<bool>(false));
        xcb_destroy_window(x.connection(), editor);
        x.sync();
    }

    // Over a bottom panel the pill sits above it, unless the active window is full
    // screen: activating another window, or a window entering full screen, moves the
    // pill on the X server's events, with no tick of the position poll.
    void followsTheActiveWindowWithoutPolling()
    {
        Inspector x;
        const xcb_window_t bottomPanel = x.makeBottomPanel(60);
        QTRY_COMPARE_WITH_TIMEOUT(availableBottom(), 840, mapTimeout);
        const xcb_window_t editor = x.makeFocusableWindow();
        const xcb_window_t other = x.makeFocusableWindow();
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(editor) && x.viewable(other), mapTimeout);
        x.activate(editor);
        QTRY_COMPARE_WITH_TIMEOUT(x.focus(), editor, mapTimeout);

        UnpolledFixture f;
        const xcb_window_t id = idOf(*f.panel);
        QTRY_VERIFY_WITH_TIMEOUT(x.viewable(id), mapTimeout);
        QVERIFY(f.panel->followsActiveScreen());
        const QRect abovePanel(615, 840 - 40 - 4, 210, 40);
        const QRect atTheBottom(615, 856, 210, 40);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(id), abovePanel, mapTimeout);
        // Where the controller puts the panel, and that the server saw it go down (the
        // window manager keeps part of it clear of the desktop panel).
        const auto placedAtTheBottom = [&] {
            QTRY_COMPARE_WITH_TIMEOUT(f.panel->frame(), atTheBottom, mapTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(x.geometry(id).y() > abovePanel.y(), mapTimeout);
        };

        x.setFullScreen(other, true);
        x.activate(other);
        placedAtTheBottom();
        x.activate(editor);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(id), abovePanel, mapTimeout);
        // The active window itself goes full screen, and back.
        x.setFullScreen(editor, true);
        placedAtTheBottom();
        x.setFullScreen(editor, false);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(id), abovePanel, mapTimeout);
        QVERIFY(!f.polling->isActive());

        for (const xcb_window_t w : { editor, other, bottomPanel })
            xcb_destroy_window(x.connection(), w);
        x.sync();
        QTRY_COMPARE_WITH_TIMEOUT(availableBottom(), 900, mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(id), atTheBottom, mapTimeout);
    }
};

static int runTest(int argc, char** argv)
{
    return test::runOnOwnDesktopWith<tst_X11IndicatorPanel>(
        argc, argv, { .server = &server, .quickBackend = "software" });
}
QUORVIK_TEST_CUSTOM_MAIN(tst_X11IndicatorPanel, runTest)

} // namespace X11IndicatorPanelTests

#include "tst_X11IndicatorPanel.moc"
