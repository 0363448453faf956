/*
 * Drives the real indicator panel and its QML view on a private X server, then checks the outcome
 * from the server's side over a second connection. One controller, panel and view are built in
 * initTestCase and shared by the test functions, so a test leaves the indicator idle and the
 * compositing manager stopped for the next. A state enters through IndicatorController::show, the
 * view model reports the rectangles it draws, and those go on to X11IndicatorPanel; Screen reads
 * back the shapes and pixels that result. Window, server and compositor act asynchronously, so
 * checks wait with the QTRY macros before comparing once.
 */
#include "Config/UserDefaults.h"
#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorPresentation.h"
#include "Linux/X11/X11IndicatorPanel.h"
#include "Shell/ThemeService.h"
#include "Views/Indicator/IndicatorImageProvider.h"
#include "Views/Indicator/IndicatorViewModel.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Tokens.h"

#include "support/ManualContinuousTimer.h"
#include "support/ManualSleep.h"
#include "support/PrivateXServer.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XWindowReads.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegion>
#include <QtTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace IndicatorWindowShapeTests {

using namespace quorvik;
using Kind = IndicatorState::Kind;
using Region = IndicatorHitRegion;

namespace {

// Filled in through the address that runTest passes on. Screen's constructor dereferences it, so
// it must be set before initTestCase builds m_screen.
test::PrivateXServer* server = nullptr;
constexpr int mapTimeout = 30000;
// Desk colours are 0xRRGGBB without alpha, the form that pixel() returns, so the two can be
// compared directly.
constexpr quint32 lightDesk = 0xE4E6EB;
constexpr quint32 darkDesk = 0x2B2D31;

// The X server's side of the panel, through a connection of the test's own: its shapes,
// the pixels on the screen, the compositing manager's selection, the pointer, and a
// plain window of one colour under everything.
class Screen {
public:
    // Uses a connection separate from Qt's, so what it reads is the server's state and not what
    // the toolkit believes. The root is that of the first screen.
    Screen()
        : m_c(xcb_connect(server->displayName().constData(), nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
    {
        // The desk window needs no destroy call: the server frees a client's windows when its
        // connection closes in the destructor.
        m_desk = xcb_generate_id(m_c);
        // Left alone by the window manager (no frame around it), below everything.
        const quint32 values[] = { lightDesk, 1 };
        // X reads the value list in ascending order of the mask bits, so the background pixel
        // comes before override-redirect. Swapping the entries of values would swap their meaning.
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_desk, m_root, 0, 0, 1440, 900, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, m_desk);
        const quint32 below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(m_c, m_desk, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        // Requests that have no reply stay in xcb's buffer until flushed. Without this the desk
        // might not be there when the first pixel is read.
        xcb_flush(m_c);
    }
    ~Screen() { xcb_disconnect(m_c); }

    // Recolours the whole desk at once. It returns when the requests are sent, not when the screen
    // has changed, so callers wait on pixels where that matters.
    void paintDesk(quint32 colour)
    {
        xcb_change_window_attributes(m_c, m_desk, XCB_CW_BACK_PIXEL, &colour);
        // Changing the background does not repaint what is already shown; clearing does. A width
        // and height of 0 mean as far as the window's right and bottom edges.
        xcb_clear_area(m_c, 0, m_desk, 0, 0, 0, 0);
        xcb_flush(m_c);
    }
    bool viewable(xcb_window_t w) const { return test::xViewable(m_c, w); }
    QRect geometry(xcb_window_t w) const { return test::xGeometry(m_c, m_root, w); }
    QRegion shape(xcb_window_t w, xcb_shape_kind_t kind) const { return test::xShape(m_c, w, kind); }
    // Tells whether a bounding shape is set at all. The region alone cannot say so, because an
    // unshaped window also reports one, its full rectangle. A failed query counts as unshaped.
    bool boundingShaped(xcb_window_t w) const
    {
        auto reply = xcb_shape_query_extents_reply(m_c, xcb_shape_query_extents(m_c, w), nullptr);
        const bool shaped = reply && reply->bounding_shaped;
        std::free(reply);
        return shaped;
    }
    // What the screen shows there, as the user sees it (composited or not).
    QImage grab(const QRect& area) const
    {
        // Stays null when the server refuses the request, which it does for an area reaching
        // beyond the root window. Callers test isNull() for that.
        QImage image;
        auto reply = xcb_get_image_reply(m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(area.x()), qint16(area.y()),
                quint16(area.width()), quint16(area.height()), ~0u),
            nullptr);
        // Accepts the reply only at four bytes a pixel with no row padding: 10 by 10 pixels must
        // come as 400 bytes. Any other layout would be misread by the QImage below.
        if (reply && xcb_get_image_data_length(reply) == area.width() * area.height() * 4) {
            // The QImage constructor merely wraps the reply's memory, which is freed below; copy()
            // gives the picture its own.
            image = QImage(xcb_get_image_data(reply), area.width(), area.height(), QImage::Format_RGB32).copy();
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                // Format_RGB32 expects the top byte to be 0xFF, while the server leaves that byte
                // undefined at depth 24.
                for (int x = 0; x < image.width(); ++x)
                    line[x] |= 0xFF000000;
            }
        }
        std::free(reply);
        return image;
    }
    // Reads one pixel in root coordinates, with the top byte masked off to match the desk colours.
    // A failed grab gives 0, the same value as black.
    quint32 pixel(QPoint p) const
    {
        const QImage one = grab(QRect(p, QSize(1, 1)));
        return one.isNull() ? 0 : one.pixel(0, 0) & 0xFFFFFF;
    }
    void move(QPoint p)
    {
        // The detail of 0 makes the motion absolute, so p is in root coordinates. The server
        // treats it like a real pointer move, and the panel gets its hover by the normal input
        // path.
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(p.x()), qint16(p.y()), 0);
        xcb_flush(m_c);
    }
    // A compositing manager announces itself by owning the selection _NET_WM_CM_S0, where the last
    // digit is the screen number. Having an owner is the test; which window owns it does not
    // matter.
    bool compositorRunning() const
    {
        const char* name = "_NET_WM_CM_S0";
        // The 0 asks the server to create the atom if nobody has used the name yet, so a missing
        // manager shows up as a selection without an owner.
        auto atom = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(strlen(name)), name), nullptr);
        auto owner
            = atom ? xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom->atom), nullptr) : nullptr;
        const bool running = owner && owner->owner != XCB_NONE;
        std::free(atom);
        std::free(owner);
        return running;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
    xcb_window_t m_desk;
};

// A rectangle of `size` in the middle of a panel of `panel`'s size.
QRect centred(IndicatorPresentation::Size size, QSize panel)
{
    // Integer division drops the odd pixel: a width of 40 in a panel of 101 starts at 30, leaving
    // 30 on the left and 31 on the right.
    return QRect((panel.width() - size.width) / 2, (panel.height() - size.height) / 2, size.width, size.height);
}

// Joins the rectangles into one region. QRegion compares by the area covered, so it does not
// matter how the server or the view model cuts the same shape into rectangles.
QRegion regionOf(const QList<QRect>& rects)
{
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}

// Compares colours channel by channel with a tolerance of 6. Against a blue of 0xEB (235), 229
// still counts as near and 228 does not; one channel out of range is enough to fail.
bool near(quint32 a, quint32 b)
{
    const auto channel = [](quint32 v, int shift) { return int((v >> shift) & 0xFF); };
    for (int shift : { 0, 8, 16 }) {
        if (std::abs(channel(a, shift) - channel(b, shift)) > 6)
            return false;
    }
    return true;
}

} // namespace

// The indicator's window on an X server of its own with openbox, with and without a
// compositing manager: what it shapes, what the screen shows, where the pointer reaches.
class tst_IndicatorWindowShape : public QObject {
    Q_OBJECT

    std::unique_ptr<UserDefaults> m_defaults = UserDefaults::makeTemporary();
    std::unique_ptr<ThemeService> m_theme;
    test::ManualSleep m_sleep;
    // Not owned: the panel is moved into m_controller, so this pointer is valid until that is
    // reset in cleanupTestCase.
    X11IndicatorPanel* m_panel = nullptr;
    std::unique_ptr<IndicatorController> m_controller;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickItem> m_root;
    std::unique_ptr<Screen> m_screen;
    QProcess m_compositor;

    xcb_window_t id() const { return xcb_window_t(m_panel->window().winId()); }
    QRect onScreen() const { return m_screen->geometry(id()); }

    // Shows the state and waits until its pill stands at its full size in a mapped,
    // placed window.
    void showSettled(const IndicatorState& state)
    {
        m_controller->show(state);
        // Both sides have to agree: isExposed() is Qt's view of the window, viewable() the
        // server's.
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->window().isExposed() && m_screen->viewable(id()), mapTimeout);
        // The window manager places the window in its own time, so the geometry read from the
        // server is awaited until it equals the frame the panel asked for. Pixel positions are
        // worked out from it later.
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), m_panel->frame(), mapTimeout);
        const auto& row = IndicatorPresentation::of(state.kind());
        auto* pill = m_root->findChild<QQuickItem*>(QStringLiteral("pill"));
        QVERIFY(pill);
        // The shape follows what is drawn, so it is final only once the pill has reached the size
        // in its presentation row.
        QTRY_VERIFY_WITH_TIMEOUT(pill->width() == row.pill.width && pill->height() == row.pill.height, 10000);
    }
    // The capsule the state's row draws, in the panel's coordinates.
    QRect capsuleOf(Kind kind) const { return centred(IndicatorPresentation::of(kind).pill, m_panel->frame().size()); }

    void startCompositor()
    {
        m_compositor.start(QStringLiteral("xcompmgr"), QStringList {});
        QVERIFY2(m_compositor.waitForStarted(10000), "xcompmgr did not start (scripts/setup installs it)");
        // Two steps: first the manager takes the selection on the server, then the panel notices.
        // Checking shapes between the two would still see the uncomposited window.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->compositorRunning(), mapTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->isComposited(), mapTimeout);
    }
    void stopCompositor()
    {
        m_compositor.terminate();
        // The process has to be gone before start() can be used on the same QProcess again, as
        // screenshots does for its second theme.
        m_compositor.waitForFinished(10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->compositorRunning(), mapTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isComposited(), mapTimeout);
    }

private slots:
    void initTestCase()
    {
        // Fonts and theme are in place before the QML is created, since the view is laid out and
        // coloured with them.
        AppFonts::registerBundled();
        m_theme = std::make_unique<ThemeService>(*m_defaults, [](ThemeService::Mode) {});
        Tokens::setThemeService(m_theme.get());
        m_screen = std::make_unique<Screen>();
        auto panel = std::make_unique<X11IndicatorPanel>(IndicatorController::hiddenSize);
        // Taken before std::move below hands the panel to the controller.
        m_panel = panel.get();
        // The pointer's hover opens the controls and a state fades only when the test says.
        const auto timers = [](IndicatorController::Timer which) -> std::unique_ptr<ContinuousTimer> {
            if (which == IndicatorController::Timer::hoverExpand || which == IndicatorController::Timer::fade)
                return std::make_unique<test::ManualContinuousTimer>();
            return std::make_unique<ContinuousTimer>();
        };
        m_controller = std::make_unique<IndicatorController>(*m_defaults, std::move(panel), m_sleep.sleep(), timers);
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        IndicatorImageProvider::install(*m_engine);
        QQmlComponent component(m_engine.get());
        component.setData(
            "import Quorvik\nIndicatorView {}\n", QUrl(QStringLiteral("qrc:/tst_IndicatorWindowShape.qml")));
        // The controller is passed as an initial property, so it is set before the view's bindings
        // are first evaluated.
        QObject* made = component.createWithInitialProperties(
            { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(m_controller.get()) } });
        QVERIFY2(made, qPrintable(component.errorString()));
        m_root.reset(qobject_cast<QQuickItem*>(made));
        // As the program's view host wires them.
        auto* model = m_root->property("viewModel").value<IndicatorViewModel*>();
        QVERIFY(model);
        connect(model, &IndicatorViewModel::drawnShapeChanged, this,
            [this](const QList<QRect>& shape) { m_panel->setDrawnRects(shape); });
        // The signal reports later changes; the shape that already stands has to be handed over
        // once by hand.
        m_panel->setDrawnRects(model->drawnShape());
        m_panel->setContent(m_root.get());
    }

    void cleanupTestCase()
    {
        // Still running only if a test failed between startCompositor and stopCompositor.
        if (m_compositor.state() != QProcess::NotRunning) {
            m_compositor.terminate();
            m_compositor.waitForFinished(10000);
        }
        // The order matters: the panel lets go of the view before the view is deleted, the view
        // goes before the controller it was given, and the controller takes the panel with it, so
        // m_panel must not be used after that.
        m_panel->setContent(nullptr);
        m_root.reset();
        m_controller.reset();
        Tokens::setThemeService(nullptr);
    }

    // No compositing manager: the window is the rounded bar, and the pointer reaches the
    // bar's whole target all the same.
    void idleIsTheRoundedBarWithItsTargetForInput()
    {
        QVERIFY(!m_screen->compositorRunning());
        m_screen->paintDesk(lightDesk);
        showSettled(IndicatorState::idle());
        QVERIFY(!m_panel->isComposited());
        const QRect bar = capsuleOf(Kind::idle);
        const QRect target = centred(IndicatorPresentation::idleBarTarget, m_panel->frame().size());

        QTRY_VERIFY_WITH_TIMEOUT(m_screen->boundingShaped(id()), mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_screen->shape(id(), XCB_SHAPE_SK_BOUNDING), regionOf(IndicatorViewModel::capsuleShape(bar)), mapTimeout);
        // Compared by exact pixels from here on: the region lies within the bar, touches its four
        // sides and leaves out the four corner pixels. QRect's corner points are pixels inside the
        // rectangle, so a square bar would fail.
        const QRegion bounding = m_screen->shape(id(), XCB_SHAPE_SK_BOUNDING);
        QCOMPARE(bounding.boundingRect(), bar);
        for (const QPoint corner : { bar.topLeft(), bar.topRight(), bar.bottomLeft(), bar.bottomRight() })
            QVERIFY2(!bounding.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        QVERIFY(bounding.contains(bar.center()));
        QCOMPARE(m_screen->shape(id(), XCB_SHAPE_SK_INPUT), QRegion(target));

        // On the screen: the desk around the bar, the bar's own fill on it.
        const QPoint origin = onScreen().topLeft();
        // Waits for the bar to be painted; the two desk checks after it need no retry, because the
        // outline was already settled above.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->pixel(origin + bar.center()) != lightDesk, mapTimeout);
        QCOMPARE(m_screen->pixel(origin + target.topLeft() + QPoint(2, 2)), lightDesk);
        QCOMPARE(m_screen->pixel(origin + bar.topLeft()), lightDesk);

        // The pointer in the target's corner, beside the bar, hovers the bar; away again,
        // nothing.
        m_screen->move(origin + target.topLeft() + QPoint(2, 2));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->hoveredRegion(), std::optional<Region>(Region::bar), mapTimeout);
        // A point 40 pixels up and left of the panel's origin lies outside the window, so the
        // hover has to end.
        m_screen->move(origin + QPoint(-40, -40));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->hoveredRegion(), std::optional<Region>(), mapTimeout);
        m_screen->move(origin + bar.center());
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->hoveredRegion(), std::optional<Region>(Region::bar), mapTimeout);
        m_screen->move(origin + QPoint(-40, -40));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->hoveredRegion(), std::optional<Region>(), mapTimeout);
        m_controller->show(IndicatorState::idle());
    }

    // Every other pill's window follows its rounded outline, and changes with the state.
    void pillsAreTheirRoundedOutline_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("recording") << Kind::recording;
        QTest::newRow("processing") << Kind::processing;
        QTest::newRow("ask recording") << Kind::askRecording;
        QTest::newRow("sign-in") << Kind::signInRequired;
        QTest::newRow("notice") << Kind::notice;
    }
    // Runs once per kind on the same window, so each row also shows that the outline of the
    // previous state has been replaced.
    void pillsAreTheirRoundedOutline()
    {
        QFETCH(Kind, kind);
        const IndicatorState state = IndicatorState::simple(kind);
        showSettled(state);
        const QRect capsule = capsuleOf(state.kind());
        const QRegion expected = regionOf(IndicatorViewModel::capsuleShape(capsule));
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->shape(id(), XCB_SHAPE_SK_BOUNDING), expected, mapTimeout);
        QVERIFY(!expected.contains(capsule.topLeft()));
        // The pointer reaches no more than what is drawn and the click regions (whose
        // rectangles may stand a pixel or two beyond the rounded ends).
        QRegion allowed = expected;
        // toAlignedRect rounds outwards: a region from x 10.2 to 30.7 becomes pixels 10 to 30, 21
        // wide.
        for (const QRectF& r : m_controller->hitRects())
            allowed += r.toAlignedRect();
        // Subtracting the allowed area must leave nothing, which tests that the input shape is
        // contained in it without asking for equality.
        QCOMPARE(m_screen->shape(id(), XCB_SHAPE_SK_INPUT) - allowed, QRegion());
        const QPoint origin = onScreen().topLeft();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->pixel(origin + capsule.center()) != lightDesk, mapTimeout);
        QCOMPARE(m_screen->pixel(origin + capsule.topLeft()), lightDesk);
        m_controller->show(IndicatorState::idle());
    }

    // A card keeps its own corners.
    void resultCardIsItsRoundedCard()
    {
        // Does not go through showSettled, which waits for the pill; here the size comes from the
        // card that the loader creates.
        m_controller->show(IndicatorState::result(QStringLiteral("A line to keep."), true));
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->viewable(id()) && onScreen() == m_panel->frame(), mapTimeout);
        auto* loader = m_root->findChild<QQuickItem*>(QStringLiteral("card"));
        QVERIFY(loader);
        QTRY_VERIFY_WITH_TIMEOUT(loader->property("item").value<QQuickItem*>(), 10000);
        auto* card = loader->property("item").value<QQuickItem*>();
        // It comes in fading and growing.
        QTRY_VERIFY_WITH_TIMEOUT(card->scale() == 1.0 && card->opacity() == 1.0, 10000);
        const QSize panel = m_panel->frame().size();
        // The card's size is a real number, so this division keeps halves: a card 361 wide in a
        // panel of 400 starts at 19.5. The rectangle therefore stays a QRectF until capsuleShape
        // turns it into pixels.
        const QRectF drawn(
            (panel.width() - card->width()) / 2, (panel.height() - card->height()) / 2, card->width(), card->height());
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->shape(id(), XCB_SHAPE_SK_BOUNDING),
            regionOf(IndicatorViewModel::capsuleShape(drawn, 16)), mapTimeout);
        QVERIFY(!m_screen->shape(id(), XCB_SHAPE_SK_BOUNDING).contains(drawn.toAlignedRect().topLeft()));
        m_controller->show(IndicatorState::idle());
    }

    // With a compositing manager the window stays whole and translucent: its shadows
    // show, the desk shows through, and the input shape alone says where the pointer
    // reaches. When the manager stops, the window is shaped again.
    void compositedWindowStaysWhole()
    {
        startCompositor();
        // A failed check inside startCompositor returns from that helper alone, so the failure has
        // to be looked up here to end the test.
        if (QTest::currentTestFailed())
            return;
        showSettled(IndicatorState::idle());
        const QRect target = centred(IndicatorPresentation::idleBarTarget, m_panel->frame().size());
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->boundingShaped(id()), mapTimeout);
        QCOMPARE(m_screen->shape(id(), XCB_SHAPE_SK_INPUT), QRegion(target));
        const QPoint origin = onScreen().topLeft();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->pixel(origin + capsuleOf(Kind::idle).center()) != lightDesk, mapTimeout);
        // Uses near and not equality, because the translucent window is blended over the desk here
        // and may shift its colour slightly.
        QTRY_VERIFY_WITH_TIMEOUT(
            near(m_screen->pixel(origin + target.topLeft() + QPoint(2, 2)), lightDesk), mapTimeout);
        m_screen->move(origin + target.topLeft() + QPoint(2, 2));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->hoveredRegion(), std::optional<Region>(Region::bar), mapTimeout);
        m_screen->move(origin + QPoint(-40, -40));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->hoveredRegion(), std::optional<Region>(), mapTimeout);

        stopCompositor();
        // No new state is shown between the stop and this check: the panel has to restore the
        // outline by itself when the manager goes.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->boundingShaped(id()), mapTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->shape(id(), XCB_SHAPE_SK_BOUNDING),
            regionOf(IndicatorViewModel::capsuleShape(capsuleOf(Kind::idle))), mapTimeout);
    }

    // The idle bar and the recording pill on a light and a dark desk, with and without
    // a compositing manager.
    void screenshots_data() { test::themes(); }
    void screenshots()
    {
        QFETCH(bool, dark);
        m_theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
        const quint32 desk = dark ? darkDesk : lightDesk;
        m_screen->paintDesk(desk);
        const QString mode = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // Starts without the manager and stops it at the end of the second pass, so the next
        // theme's row begins uncomposited as well.
        for (const bool composited : { false, true }) {
            if (composited)
                startCompositor();
            if (QTest::currentTestFailed())
                return;
            for (const Kind kind : { Kind::idle, Kind::recording }) {
                showSettled(kind == Kind::idle ? IndicatorState::idle() : IndicatorState::simple(kind));
                const QRect capsule = capsuleOf(kind);
                const QPoint origin = onScreen().topLeft();
                // What the screen shows has caught up: the pill drawn, the desk beside it.
                QTRY_VERIFY_WITH_TIMEOUT(!near(m_screen->pixel(origin + capsule.center()), desk)
                        && near(m_screen->pixel(origin + capsule.topLeft() + QPoint(-2, -2)), desk)
                        && m_screen->boundingShaped(id()) != composited,
                    mapTimeout);
                // The bottom edge of the panel is 4 px above the screen's.
                const QImage picture = m_screen->grab(onScreen().adjusted(-8, -8, 8, 4));
                QVERIFY(!picture.isNull());
                // mode brings its own hyphen, so a name comes out as
                // indicator-idle-compositor-dark.
                const QString name
                    = QStringLiteral("indicator-%1-%2%3")
                          .arg(kind == Kind::idle ? QStringLiteral("idle") : QStringLiteral("recording"),
                              composited ? QStringLiteral("compositor") : QStringLiteral("no-compositor"), mode);
                QVERIFY(test::keepScreenshot(picture, name));
            }
            if (composited)
                stopCompositor();
        }
        m_controller->show(IndicatorState::idle());
        m_theme->setMode(ThemeService::Mode::light);
    }
};

static int runTest(int argc, char** argv)
{
    // Passes the address of server, so that the pointer can be filled in once the private server
    // is up. The software backend makes Qt Quick render without a GPU.
    return test::runOnOwnDesktopWith<tst_IndicatorWindowShape, QApplication>(
        argc, argv, { .server = &server, .quickBackend = "software" });
}
QUORVIK_TEST_CUSTOM_MAIN(tst_IndicatorWindowShape, runTest)

} // namespace IndicatorWindowShapeTests

#include "tst_IndicatorWindowShape.moc"
