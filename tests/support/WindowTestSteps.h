#pragma once

#include "support/PrivateXServer.h"
#include "support/QuickItems.h"
#include "support/XTestInput.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace quorvik::test {

// Waits until the window has drawn a frame after this call. frameSwapped comes from the
// render thread: a QSignalSpy takes it there, by a direct connection, and a spy that the
// test's thread destroys while the render thread hands it the next frame's signal is
// used after it is gone (a SIGSEGV in the render thread). A queued connection to an
// object of the test's thread takes the signal here, and Qt drops it for a receiver
// that is gone.
inline bool nextFrameDrawn(QQuickWindow* window)
{
    QObject here;
    bool drawn = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &here, [&drawn] { drawn = true; }, Qt::QueuedConnection);
    window->update();
    return QTest::qWaitFor([&] { return drawn; });
}

// Whether the X server has the window where Qt believes it is. A window manager places
// and moves a window that has just opened after it is shown, and Qt hears of the move
// later still: a point mapped to the screen before then is not where the window is.
inline bool placedAsQtBelieves(QWindow* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window)
        return false;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), root, 0, 0), nullptr);
    const bool same = at && QPoint(at->dst_x, at->dst_y) == window->mapToGlobal(QPoint(0, 0));
    std::free(at);
    return same;
}

// The item's centre on the screen as the user sees it: once it shows, its window is
// where Qt believes it is, and the item has stayed put over a frame. A positioner (a Row, a ListView) places a
// child that has just become visible or changed size only when the window next polishes, and what moves it may
// itself be sized a frame later (wrapped text, a grown card), so a position read after one frame can still be stale.
// A null point when the item never showed, went, or kept moving.
inline QPoint settledCentre(QQuickItem* item)
{
    QPointer<QQuickItem> shown(item);
    if (!QTest::qWaitFor([&] { return shown && shown->window() && visibleOnScreen(shown); }))
        return {};
    QQuickWindow* window = shown->window();
    const auto place = [&] { return shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height())); };
    QRectF last = place();
    const bool still = QTest::qWaitFor([&] {
        if (!nextFrameDrawn(window) || !shown)
            return false;
        const QRectF now = place();
        const bool same = now == last;
        last = now;
        return same;
    });
    if (!still || !QTest::qWaitFor([&] { return placedAsQtBelieves(window); }) || !shown)
        return {};
    return shown->mapToGlobal(QPointF(shown->width() / 2, shown->height() / 2)).toPoint();
}

// A click on the item as the user sees it, taken in by its window before anything else
// goes out (see clickIn). False when the item never showed or the click never arrived.
inline bool clickItem(XTestInput& input, QQuickItem* item)
{
    QPointer<QQuickItem> target(item);
    const QPoint at = settledCentre(item);
    return !at.isNull() && target && target->window() && clickIn(input, target->window(), at);
}

// This process's accessible tree as another program (`reader`, quorvik_atspi_tree)
// reads it over the AT-SPI bus: "role<TAB>name" lines, read again for up to 30 s until
// `wanted` holds, since the bridge may register a window after it maps. This
// process's bridge answers the reader from the event loop the wait runs. `mode` is the
// reader's further arguments ("selected": only the selected elements).
inline QStringList ownAtSpiTree(
    const QString& reader, const std::function<bool(const QStringList&)>& wanted, const QStringList& mode = {})
{
    QStringList tree;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QProcess process;
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(reader, QStringList { QString::number(QCoreApplication::applicationPid()) } + mode);
        if (!finished.wait(20000))
            break;
        tree = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (wanted(tree))
            break;
    }
    return tree;
}

// The first of the `expected` lines this process's accessible tree lacks, with the tree
// as read, or nothing when it holds them all (read again for a while until it does).
inline QString missingFromOwnAtSpiTree(const QString& reader, const QStringList& expected)
{
    const QStringList tree = ownAtSpiTree(reader, [&](const QStringList& lines) {
        return std::all_of(expected.begin(), expected.end(), [&](const QString& line) { return lines.contains(line); });
    });
    for (const QString& line : expected)
        if (!tree.contains(line))
            return line + QStringLiteral(" not in:\n") + tree.join(u'\n');
    return {};
}

// The name a focus walk knows an item by: its object name, else what assistive
// technology calls it; "(nothing)" when no item has the focus.
inline QString focusName(const QQuickItem* item)
{
    if (!item)
        return QStringLiteral("(nothing)");
    if (!item->objectName().isEmpty())
        return item->objectName();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<QQuickItem*>(item));
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// One Tab (Shift+Tab when `back`) the window has taken in, and the name of what has the
// focus then.
inline QString tabOnce(XTestInput& input, QQuickWindow* window, bool back = false)
{
    const bool taken = back ? keysIn(input, window, { XK_Shift_L, XK_Tab }) : keysIn(input, window, { XK_Tab });
    return taken ? focusName(window->activeFocusItem()) : QStringLiteral("(key lost)");
}

// Tab from wherever the focus is through `names` in order, then Shift+Tab back through
// them to the first: nothing when every step landed on its name, else the first step
// that went elsewhere.
inline QString walkFocus(XTestInput& input, QQuickWindow* window, const QStringList& names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString at = tabOnce(input, window);
        if (at != names.at(i))
            return QStringLiteral("Tab %1: %2, not %3").arg(i + 1).arg(at, names.at(i));
    }
    for (qsizetype i = names.size() - 2; i >= 0; --i) {
        const QString at = tabOnce(input, window, true);
        if (at != names.at(i))
            return QStringLiteral("Shift+Tab to %1: %2").arg(names.at(i), at);
    }
    return {};
}

// Whether the window's picture around `item` (4 px beyond it on every side) differs
// between `before` and now: the focus ring is drawn.
inline bool drawnAround(QQuickItem* item, const QImage& before)
{
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window)
        return false;
    if (!nextFrameDrawn(window))
        return false;
    const QImage after = window->grabWindow();
    const qreal ratio = after.devicePixelRatio();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(-4, -4, 4, 4);
    const QRect pixels = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect() & after.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                return true;
    return false;
}

// What a window test's own desktop holds besides the display and openbox.
struct OwnDesktop {
    PrivateXServer** server = nullptr; // told the display while the test runs
    const char* quickBackend = nullptr; // QT_QUICK_BACKEND ("software": the frames the test reads)
    bool accessibility = false; // the bridge talks to the AT-SPI bus whatever the desktop's setting
};

// Runs a window test on a display of its own, with openbox: nothing else takes the
// focus or the pointer from its XTest input. `Application` is the test's kind of
// application (QApplication where it shows widgets).
template <typename Test, typename Application = QGuiApplication>
int runOnOwnDesktopWith(int argc, char** argv, const OwnDesktop& desktop)
{
    PrivateXServer xserver(PrivateXServer::Options { QSize(1440, 900), true });
    if (!xserver.serveApplication())
        return 1;
    if (desktop.server)
        *desktop.server = &xserver;
    if (desktop.quickBackend)
        qputenv("QT_QUICK_BACKEND", desktop.quickBackend);
    if (desktop.accessibility)
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    Application app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// The screens' tests: their accessible trees read over the AT-SPI bus.
template <typename Test> int runOnOwnDesktop(int argc, char** argv)
{
    return runOnOwnDesktopWith<Test>(argc, argv, OwnDesktop { .accessibility = true });
}

} // namespace quorvik::test
