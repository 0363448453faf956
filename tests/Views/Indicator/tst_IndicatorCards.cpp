/*
 * Drives the indicator's cards with pointer input on an X server: a controller shows a state, the
 * QML view inside an X11 panel draws it, and a second X connection sends motion and clicks at
 * screen points worked out from the controller's hit regions. The chain is built once and shared
 * by the test slots, so each slot first shows the state it needs and waits until a click can land.
 * Outcomes are read back from the controller, the QML items, the clipboard, or the count of
 * presses that reached a window underneath.
 */
#include "Indicator/IndicatorController.h"
#include "Linux/X11/X11IndicatorPanel.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Views/Indicator/IndicatorImageProvider.h"
#include "Views/Indicator/IndicatorViewModel.h"
#include "Views/Theme/AppFonts.h"

#include "support/ManualSleep.h"
#include "support/OutsideClipboard.h"
#include "support/PrivateXServer.h"
#include "support/QuorvikPluginImport.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QRegion>
#include <QtTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace IndicatorCardsTests {

using namespace quorvik;
using Kind = IndicatorState::Kind;
using Region = IndicatorHitRegion;

namespace {

// Its address goes to the runner in runTest. Desk's constructor dereferences it, so no Desk may be
// made while it is still null.
test::PrivateXServer* server = nullptr;
// In milliseconds, for the waits on exposure and on the server's input shapes. The other waits use
// 5 or 10 s.
constexpr int mapTimeout = 30000;

// A connection of the test's own: synthetic pointer input and a window below the
// panel that counts the presses reaching it.
class Desk {
public:
    Desk()
        : m_c(xcb_connect(server->displayName().constData(), nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_below = xcb_generate_id(m_c);
        // X reads the values in the order of their mask bits, lowest first: the back pixel, then
        // the event mask. Swapping them would set the wrong attributes.
        const quint32 values[] = { 0x808080, XCB_EVENT_MASK_BUTTON_PRESS };
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_below, m_root, 0, 0, 1440, 900, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_c, m_below);
        // xcb only buffers requests. Without a flush here and after each fake input, the server
        // might not see them while the test is already waiting.
        xcb_flush(m_c);
    }
    ~Desk() { xcb_disconnect(m_c); }
    void move(QPoint p)
    {
        // The 0 after the event type makes the motion absolute, so p is a position on the root
        // window and not an offset from the pointer.
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(p.x()), qint16(p.y()), 0);
        xcb_flush(m_c);
    }
    void button(bool press)
    {
        // Button 1 at the pointer's current place: the coordinates are not used for buttons, so a
        // move must come before it.
        xcb_test_fake_input(m_c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }
    void click(QPoint p)
    {
        move(p);
        button(true);
        button(false);
    }
    // Where the server hands a press to the window, in root coordinates: its input
    // shape cut by that of every window above it (the window manager's frame).
    QRegion inputOnScreen(xcb_window_t w) const
    {
        // Walks from the window up to, but not including, the root. At each level the input
        // rectangles are shifted to root coordinates and intersected with what is left so far, so
        // a press counts only where every level accepts it.
        QRegion out;
        bool first = true;
        for (xcb_window_t at = w; at != XCB_NONE && at != m_root;) {
            auto origin
                = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, at, m_root, 0, 0), nullptr);
            auto shape
                = xcb_shape_get_rectangles_reply(m_c, xcb_shape_get_rectangles(m_c, at, XCB_SHAPE_SK_INPUT), nullptr);
            auto tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, at), nullptr);
            QRegion here;
            // If a reply is missing, this level adds an empty region and the result becomes empty.
            // A caller that polls simply sees a mismatch and tries again.
            if (origin && shape) {
                const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(shape);
                for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape); ++i)
                    here += QRect(origin->dst_x + r[i].x, origin->dst_y + r[i].y, r[i].width, r[i].height);
            }
            // The first level is taken as it is, since intersecting with the initially empty
            // region would always give nothing. For example, a 100 wide window under a frame that
            // accepts x from 10 to 59 keeps just those 50 columns.
            out = first ? here : out & here;
            first = false;
            // Read before the replies are freed. Without a tree reply the walk ends here.
            at = tree ? tree->parent : XCB_NONE;
            std::free(origin);
            std::free(shape);
            std::free(tree);
        }
        return out;
    }
    int pressesBelow()
    {
        // Empties the queue of this connection and drops whatever is not a press. The total runs
        // over the Desk's whole life, so a test compares it with a count taken earlier.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS)
                ++m_presses;
            std::free(e);
        }
        return m_presses;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
    xcb_window_t m_below;
    int m_presses = 0;
};

} // namespace

// The indicator's cards on an X server of their own with openbox: real pointer input
// through XTest, the real clipboard read back by xclip.
class tst_IndicatorCards : public QObject {
    Q_OBJECT

    std::unique_ptr<UserDefaults> m_defaults = UserDefaults::makeTemporary();
    test::ManualSleep m_sleep;
    std::unique_ptr<X11Pasteboard> m_pasteboard;
    // Not owned here: the controller receives the panel in initTestCase, so this pointer must not
    // be used once the controller is gone.
    X11IndicatorPanel* m_panel = nullptr;
    std::unique_ptr<IndicatorController> m_controller;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickItem> m_root;
    std::unique_ptr<Desk> m_desk;

    // The centre of a reported region, on the screen.
    QPoint centreOf(Region region)
    {
        // An unreported region yields an empty rectangle, whose centre is the panel's top left
        // corner, so call this only after showAndWait has seen the region.
        const QRectF rect = m_controller->hitRects().value(region);
        return m_panel->frame().topLeft() + rect.center().toPoint();
    }
    void showAndWait(const IndicatorState& state, Region region)
    {
        m_controller->show(state);
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->window().isExposed(), mapTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->hitRects().contains(region), 10000);
        // The card comes in fading and growing; its regions follow each step, so the
        // clicks wait until it stands at its full size.
        QTRY_VERIFY_WITH_TIMEOUT(cardSettled(), 10000);
        // With no rectangles at all, the comparison below could succeed on two empty regions and
        // leave nothing to click.
        QVERIFY(m_panel->inputShape().size() > 0);
        // And until the server has the panel's input shape, the window manager's frame
        // included: a press before that would go to the frame.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_desk->inputOnScreen(xcb_window_t(m_panel->window().winId())), inputShapeOnScreen(), mapTimeout);
    }
    bool cardSettled() const
    {
        // The object named "card" is a loader, and the card itself is its item. Until that exists
        // the answer is false, which keeps showAndWait polling.
        const auto* loader = m_root->findChild<QQuickItem*>(QStringLiteral("card"));
        const auto* card = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        return card && card->scale() == 1.0 && card->opacity() == 1.0;
    }
    QRegion inputShapeOnScreen() const
    {
        // Gathered into a QRegion, so the order and overlap of the panel's rectangles make no
        // difference when compared with the server's.
        QRegion shape;
        for (const QRect& r : m_panel->inputShape())
            shape += r.translated(m_panel->frame().topLeft());
        return shape;
    }

private slots:
    void initTestCase()
    {
        AppFonts::registerBundled();
        // Made before the panel, so its large window is mapped first.
        m_desk = std::make_unique<Desk>();
        m_pasteboard = std::make_unique<X11Pasteboard>();
        auto panel = std::make_unique<X11IndicatorPanel>(IndicatorController::hiddenSize);
        // Taken before the move below, which leaves the unique_ptr empty.
        m_panel = panel.get();
        m_controller = std::make_unique<IndicatorController>(*m_defaults, std::move(panel), m_sleep.sleep());
        m_controller->setPasteboard(m_pasteboard.get());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        IndicatorImageProvider::install(*m_engine);
        QQmlComponent component(m_engine.get());
        component.setData("import Quorvik\nIndicatorView {}\n", QUrl(QStringLiteral("qrc:/tst_IndicatorCards.qml")));
        // The controller is set as an initial property, so it is in place before the view finishes
        // construction, not assigned afterwards.
        QObject* made = component.createWithInitialProperties(
            { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(m_controller.get()) } });
        QVERIFY2(made, qPrintable(component.errorString()));
        m_root.reset(qobject_cast<QQuickItem*>(made));
        auto* model = m_root->property("viewModel").value<IndicatorViewModel*>();
        // Passes the shape the view reports on to the panel. It is connected before setContent, so
        // reports made once the view is in the panel get through.
        connect(model, &IndicatorViewModel::drawnShapeChanged, this,
            [this](const QList<QRect>& shape) { m_panel->setDrawnRects(shape); });
        m_panel->setContent(m_root.get());
    }

    void cleanupTestCase()
    {
        // The order matters: the panel lets go of the item before it is destroyed, and the view
        // goes before the controller it was given. The controller is last because m_panel is used
        // until then.
        m_panel->setContent(nullptr);
        m_root.reset();
        m_controller.reset();
    }

    void copyPutsExactlyTheTextOnTheClipboardAndCloses()
    {
        // The dash, the tags and the emoji, which takes two UTF-16 units, would show any loss in
        // encoding or any treatment of the text as markup.
        const QString text = QStringLiteral("Copy me exactly — <b>as typed</b> 👋");
        showAndWait(IndicatorState::result(text, true), Region::copyText);
        m_desk->click(centreOf(Region::copyText));
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->didCopy(), 10000);
        // Starts only once polling has noticed the copy, so the time measured can fall short of
        // the real delay. That is why the limit below is 600 ms.
        QElapsedTimer since;
        since.start();
        auto* button = m_root->findChild<QQuickItem*>(QStringLiteral("copyButton"));
        QVERIFY(button && !button->childItems().isEmpty());
        QCOMPARE(button->childItems().first()->property("text").toString(), QStringLiteral("Copied"));
        QCOMPARE(test::clipboardFromOutside(server->displayName()), text);
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->state().kind(), Kind::idle, 10000);
        // 0.7 s after the copy, give or take the test's own polling.
        QVERIFY2(since.elapsed() >= 600, qPrintable(QString::number(since.elapsed())));
    }

    void aDragInTheTranscriptSelectsAndOtherClicksFallThrough()
    {
        const QString text = QStringLiteral("Select some of these words with the pointer, please.");
        showAndWait(IndicatorState::result(text, true), Region::transcript);
        const QRectF transcript = m_controller->hitRects().value(Region::transcript);
        const QPoint origin = m_panel->frame().topLeft();
        // Presses 3 px from the left edge, so that the selection begins at the first character.
        m_desk->move(origin + QPoint(int(transcript.left()) + 3, int(transcript.top()) + 8));
        m_desk->button(true);
        for (int dx = 10; dx <= 140; dx += 10) {
            m_desk->move(origin + QPoint(int(transcript.left()) + dx, int(transcript.top()) + 8));
        }
        m_desk->button(false);
        QList<QQuickItem*> edits = m_root->findChildren<QQuickItem*>(QStringLiteral("transcriptText"));
        QVERIFY(!edits.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!edits.first()->property("selectedText").toString().isEmpty(), 5000);
        // Only the start is fixed: where the selection ends depends on the width of the glyphs
        // under the last move.
        QVERIFY(text.startsWith(edits.first()->property("selectedText").toString()));

        // Beside the card, inside the panel's frame: the window below gets the press.
        const int before = m_desk->pressesBelow();
        // Within the panel's frame but near its corner, away from the card's input shape.
        m_desk->click(origin + QPoint(3, 3));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->pressesBelow() > before, 5000);
        QCOMPARE(m_controller->state().kind(), Kind::result);
    }

    void sourceOneHandsItsUrlOn()
    {
        QList<QUrl> opened;
        // The handler refers to a local list, so it is cleared at the end of the test, before the
        // list goes out of scope.
        m_controller->onAskSourceTapped = [&opened](const QUrl& url) { opened.append(url); };
        const QUrl first(QStringLiteral("https://rail.example/coast"));
        showAndWait(IndicatorState::askAnswer(QStringLiteral("The last train leaves at 23:40."),
                        { { QStringLiteral("Trains"), first },
                            { QString(), QUrl(QStringLiteral("https://timetable.example/")) } }),
            Region::sourceOne);
        // The second source has a different address, so opening the wrong one would fail the
        // comparison below.
        m_desk->click(centreOf(Region::sourceOne));
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
        QCOMPARE(opened.first(), first);
        QCOMPARE(m_controller->state().kind(), Kind::askAnswer);
        m_controller->onAskSourceTapped = {};
    }
};

// Hands over the address of the server pointer and chooses Qt Quick's software renderer, so
// drawing needs no GPU.
static int runTest(int argc, char** argv)
{
    return test::runOnOwnDesktopWith<tst_IndicatorCards, QApplication>(
        argc, argv, { .server = &server, .quickBackend = "software" });
}
QUORVIK_TEST_CUSTOM_MAIN(tst_IndicatorCards, runTest)

} // namespace IndicatorCardsTests

#include "tst_IndicatorCards.moc"
