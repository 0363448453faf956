#include "Linux/X11/X11IndicatorPanel.h"

#include "Linux/X11/X11ActiveWindowWatch.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QScreen>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <vector>

namespace quorvik {

namespace {

std::vector<xcb_rectangle_t> toXcb(const QList<QRect>& rects)
{
    std::vector<xcb_rectangle_t> out;
    out.reserve(rects.size());
    for (const QRect& r : rects)
        out.push_back({ qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height()) });
    return out;
}

QRegion regionOf(const QList<QRect>& rects)
{
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}

QList<QRect> rectsOf(const QRegion& region)
{
    return QList<QRect>(region.begin(), region.end());
}

void setShape(xcb_connection_t* c, xcb_shape_kind_t kind, xcb_window_t window, const QList<QRect>& rects)
{
    const auto xcb = toXcb(rects);
    xcb_shape_rectangles(
        c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, quint32(xcb.size()), xcb.data());
}

constexpr quint32 allDesktops = 0xFFFFFFFF;

} // namespace

X11IndicatorPanel::X11IndicatorPanel(QSize size, QObject* parent)
    : QObject(parent)
    , m_frame(QPoint(0, 0), size)
{
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        m_connection = x11->connection();
    if (m_connection)
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;

    if (m_connection) {
        qGuiApp->installNativeEventFilter(this);
        watchCompositor();
    }

    connect(qGuiApp, &QGuiApplication::screenAdded, this, &X11IndicatorPanel::watchScreen);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { tellActiveScreenChange(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { tellActiveScreenChange(); });
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
}

QQuickWindow& X11IndicatorPanel::makeWindow()
{
    m_window = std::make_unique<QQuickWindow>();
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // Mapped with a user time of 0, which tells the window manager not to focus it: a
    // window that refuses input may still be "focused" on map, which takes the focus
    // away from the user's field (openbox does it, depending on time stamps).
    m_window->setProperty("_q_showWithoutActivating", true);
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setColor(Qt::transparent);
    m_window->setGeometry(m_frame);
    m_window->installEventFilter(this);
    if (m_content) {
        m_content->setParentItem(m_window->contentItem());
        m_content->setSize(m_frame.size());
    }
    return *m_window;
}

void X11IndicatorPanel::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this] { tellActiveScreenChange(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { tellActiveScreenChange(); });
    tellActiveScreenChange();
}

void X11IndicatorPanel::tellActiveScreenChange() const
{
    if (onActiveScreenChange)
        onActiveScreenChange();
}

X11IndicatorPanel::~X11IndicatorPanel()
{
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_connection) {
        qGuiApp->removeNativeEventFilter(this);
        if (m_reachWindow) {
            xcb_destroy_window(m_connection, m_reachWindow);
            xcb_flush(m_connection);
        }
    }
}

// A compositing manager owns the screen's _NET_WM_CM_S selection while it runs; the
// panel hears when the owner changes, so one that starts or stops later is followed.
void X11IndicatorPanel::watchCompositor()
{
    int screen = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem && it.data->root != m_root;
         xcb_screen_next(&it))
        ++screen;
    m_compositorSelection = atom(QByteArray("_NET_WM_CM_S" + QByteArray::number(screen)).constData());
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (ext && ext->present) {
        std::free(xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 5, 0), nullptr));
        m_xfixesFirstEvent = ext->first_event;
        // The same mask as any other watcher of this selection on the connection (Qt's
        // own), which shares it.
        xcb_xfixes_select_selection_input(m_connection, m_root, m_compositorSelection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    readCompositor();
}

void X11IndicatorPanel::readCompositor()
{
    auto* owner = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_compositorSelection), nullptr);
    m_compositorRunning = owner && owner->owner != XCB_NONE;
    std::free(owner);
}

void X11IndicatorPanel::setContent(QQuickItem* root)
{
    m_content = root;
    if (!root)
        return;
    if (m_window)
        root->setParentItem(m_window->contentItem());
    root->setSize(m_frame.size());
}

void X11IndicatorPanel::setDrawnRects(std::optional<QList<QRect>> rects)
{
    if (rects == m_drawnRects)
        return;
    m_drawnRects = std::move(rects);
    applyShapes();
}

xcb_atom_t X11IndicatorPanel::atom(const char* name) const
{
    if (!m_connection)
        return XCB_ATOM_NONE;
    // Interned once: the position poll asks for the same few atoms 20 times a second.
    const QByteArray key(name);
    if (const auto found = m_atoms.constFind(key); found != m_atoms.constEnd())
        return *found;
    auto cookie = xcb_intern_atom(m_connection, 0, quint16(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (value != XCB_ATOM_NONE)
        m_atoms.insert(key, value);
    return value;
}

void X11IndicatorPanel::containerChanged()
{
    applyShapes();
}

void X11IndicatorPanel::refreshHover()
{
    const QPoint pointer = QCursor::pos();
    if (m_window && m_window->isVisible() && frame().contains(pointer))
        m_container.pointerMoved(QPointF(pointer - frame().topLeft()));
    else
        m_container.pointerMoved(std::nullopt);
}

QRect X11IndicatorPanel::frame() const
{
    return m_frame;
}

void X11IndicatorPanel::setFrame(const QRect& frame)
{
    if (frame == m_frame)
        return;
    const bool resized = frame.size() != m_frame.size();
    m_frame = frame;
    if (m_window)
        m_window->setGeometry(frame);
    if (m_content && resized)
        m_content->setSize(frame.size());
    if (resized)
        applyShapes();
    else
        placeReach();
}

bool X11IndicatorPanel::isVisible() const
{
    return m_showPending || (m_window && m_window->isVisible());
}

void X11IndicatorPanel::orderFront()
{
    if (m_window) {
        show();
        return;
    }
    // The first show (at launch, for the idle bar) makes the window once the event loop
    // runs, after the tray icon.
    if (m_showPending)
        return;
    m_showPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (std::exchange(m_showPending, false))
                show();
        },
        Qt::QueuedConnection);
}

void X11IndicatorPanel::show()
{
    QQuickWindow& shown = window();
    if (shown.isVisible())
        return;
    shown.create();
    if (m_connection && !m_xfixesFirstEvent)
        readCompositor();
    // Window managers drop these on every withdraw: written again before each map.
    writeDesktopHints();
    applyShapes();
    shown.setGeometry(m_frame);
    shown.show();
    requestDesktopHints();
}

// The window manager erases the properties when it handles the withdraw of an earlier
// hide, which can come after they were written for this show: the same hints are also
// asked for as messages, which it handles once it manages the mapped window.
void X11IndicatorPanel::requestDesktopHints()
{
    if (!m_connection)
        return;
    const auto send = [this](xcb_atom_t type, std::initializer_list<quint32> data) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = windowId();
        message.type = type;
        int i = 0;
        for (quint32 value : data)
            message.data.data32[i++] = value;
        xcb_send_event(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
    };
    constexpr quint32 add = 1;
    constexpr quint32 fromPager = 2;
    const xcb_atom_t state = atom("_NET_WM_STATE");
    send(state, { add, atom("_NET_WM_STATE_STICKY"), atom("_NET_WM_STATE_SKIP_TASKBAR"), fromPager });
    send(state, { add, atom("_NET_WM_STATE_SKIP_PAGER"), atom("_NET_WM_STATE_ABOVE"), fromPager });
    send(atom("_NET_WM_DESKTOP"), { allDesktops, fromPager });
    xcb_flush(m_connection);
}

void X11IndicatorPanel::orderOut()
{
    m_showPending = false;
    if (m_window)
        m_window->hide();
    placeReach();
}

void X11IndicatorPanel::writeDesktopHints()
{
    if (!m_connection)
        return;
    const xcb_window_t id = windowId();
    const xcb_atom_t netWmState = atom("_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    auto cookie = xcb_get_property(m_connection, 0, id, netWmState, XCB_ATOM_ATOM, 0, 64);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr)) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(values, values + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
        std::free(reply);
    }
    for (const char* name : { "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" }) {
        const xcb_atom_t a = atom(name);
        if (std::find(states.begin(), states.end(), a) == states.end())
            states.push_back(a);
    }
    xcb_change_property(
        m_connection, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32, quint32(states.size()), states.data());
    xcb_change_property(
        m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(m_connection);
}

void X11IndicatorPanel::applyShapes()
{
    const QRectF bounds(QPointF(0, 0), m_frame.size());
    const QRect whole = bounds.toAlignedRect();
    QRegion input;
    if (m_acceptsMouse) {
        for (const QRectF& r : m_container.inputArea(bounds))
            input += r.toAlignedRect() & whole;
        if (m_drawnRects) {
            // Beyond what it draws the panel takes only the pointer its regions ask for: a
            // prompt that hands every click to its view still lets those beside it through.
            QRegion reach = regionOf(*m_drawnRects);
            for (const auto& region : m_container.regions)
                reach += region.rect.toAlignedRect();
            input &= reach;
        }
    }
    m_inputShape = rectsOf(input);
    if (!m_connection || !m_window || !m_window->handle())
        return;
    const xcb_window_t id = windowId();
    if (!m_visualKnown) {
        if (auto* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id), nullptr)) {
            m_argbVisual = geometry->depth == 32;
            m_visualKnown = true;
            std::free(geometry);
        }
    }
    // The input shape and the frame's copy of it (three round trips, on the main thread)
    // go out again only when they changed or the window was mapped anew: the bounding
    // shape follows the drawing, and each of its changes exposes the window.
    const ShapedInput shaped { id, m_frame.size(), m_inputShape };
    if (m_shapedInput != shaped) {
        setShape(m_connection, XCB_SHAPE_SK_INPUT, id, m_inputShape);
        shapeFrameInput(m_inputShape);
        m_shapedInput = shaped;
        ++m_inputShapings;
    }
    // Composited, the transparent pixels show what lies below and the shadows show;
    // otherwise they would be black, so the window is only what is drawn.
    const bool clipped = m_drawnRects && !isComposited();
    if (clipped)
        setShape(m_connection, XCB_SHAPE_SK_BOUNDING, id, *m_drawnRects);
    else
        xcb_shape_mask(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    m_reach = clipped ? input - regionOf(*m_drawnRects) : QRegion();
    placeReach();
    xcb_flush(m_connection);
}

// An override-redirect window, which the window manager leaves alone, raised over the
// panel and shaped to the reach: its pointer events are the panel's own, moved by its
// offset inside the panel.
void X11IndicatorPanel::placeReach()
{
    if (!m_connection)
        return;
    const QRect box = m_reach.boundingRect();
    if (box.isEmpty() || !m_window || !m_window->isVisible()) {
        if (m_reachWindow && m_reachPlaced.isValid()) {
            xcb_unmap_window(m_connection, m_reachWindow);
            xcb_flush(m_connection);
        }
        m_reachPlaced = QRect();
        m_reachHovered = false;
        return;
    }
    if (!m_reachWindow) {
        m_reachWindow = xcb_generate_id(m_connection);
        const quint32 values[] = { 1,
            XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION
                | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE };
        xcb_create_window(m_connection, 0, m_reachWindow, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }
    const QRect placed = box.translated(m_frame.topLeft());
    const quint32 geometry[] = { quint32(placed.x()), quint32(placed.y()), quint32(placed.width()),
        quint32(placed.height()), XCB_STACK_MODE_ABOVE };
    xcb_configure_window(m_connection, m_reachWindow,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT
            | XCB_CONFIG_WINDOW_STACK_MODE,
        geometry);
    setShape(m_connection, XCB_SHAPE_SK_INPUT, m_reachWindow, rectsOf(m_reach.translated(-box.topLeft())));
    if (!m_reachPlaced.isValid())
        xcb_map_window(m_connection, m_reachWindow);
    m_reachPlaced = placed;
    xcb_flush(m_connection);
}

QPointF X11IndicatorPanel::fromReach(qint16 x, qint16 y) const
{
    return QPointF(m_reachPlaced.topLeft() - m_frame.topLeft() + QPoint(x, y));
}

// A reparenting window manager's frame takes the pointer over its whole area whatever
// the client's input shape, and so do the frame's other windows beside the client: the
// frame gets the client's input shape and those windows none, as the panel has no
// decorations. openbox copies the input shape to its frame only after it has seen the
// shape change while managing the window: it misses the shape set before the map and
// clears the frame's on each resize until it sees one.
void X11IndicatorPanel::shapeFrameInput(const QList<QRect>& input)
{
    const xcb_window_t id = windowId();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, id), nullptr);
    if (!tree)
        return;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (!parent || parent == m_root)
        return;
    if (auto* siblings = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(siblings);
        for (int i = 0; i < xcb_query_tree_children_length(siblings); ++i) {
            if (children[i] != id)
                xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                    children[i], 0, 0, 0, nullptr);
        }
        std::free(siblings);
    }
    auto* offset = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, id, parent, 0, 0), nullptr);
    if (!offset)
        return;
    QList<QRect> moved;
    for (const QRect& r : input)
        moved.append(r.translated(offset->dst_x, offset->dst_y));
    std::free(offset);
    const auto rects = toXcb(moved);
    xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, parent, 0, 0,
        quint32(rects.size()), rects.data());
}

void X11IndicatorPanel::setAcceptsMouse(bool accepts)
{
    if (accepts == m_acceptsMouse)
        return;
    m_acceptsMouse = accepts;
    applyShapes();
}

xcb_window_t X11IndicatorPanel::activeWindow() const
{
    if (!m_connection)
        return 0;
    auto cookie = xcb_get_property(m_connection, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    xcb_window_t window = 0;
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr)) {
        if (xcb_get_property_value_length(reply) >= int(sizeof(xcb_window_t)))
            window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
    }
    return window;
}

void X11IndicatorPanel::setTakesFocus(bool takes)
{
    if (takes) {
        const xcb_window_t active = activeWindow();
        if (active != windowId())
            m_previousFocus = active;
        // Qt refuses to activate a window that does not accept the focus.
        window().setFlag(Qt::WindowDoesNotAcceptFocus, false);
        window().requestActivate();
        return;
    }
    if (m_window)
        m_window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    const xcb_window_t previous = std::exchange(m_previousFocus, 0);
    if (!m_connection || !previous || !holdsFocus())
        return;
    // Asks the window manager to give the focus back, as a pager would.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = previous;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection);
}

bool X11IndicatorPanel::holdsFocus() const
{
    if (activeWindow() == windowId())
        return true;
    // The window manager updates _NET_ACTIVE_WINDOW after it moves the input focus, so
    // a prompt that ends at once may hold the focus while the property still names the
    // window before it.
    auto* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    const bool ours = reply && reply->focus == windowId();
    std::free(reply);
    return ours;
}

X11ActiveWindowWatch* X11IndicatorPanel::activeWindowWatch() const
{
    if (!m_activeWindowWatchTried && m_connection) {
        m_activeWindowWatchTried = true;
        auto watch = std::make_unique<X11ActiveWindowWatch>();
        if (watch->isWatching()) {
            connect(watch.get(), &X11ActiveWindowWatch::activeWindowChanged, watch.get(),
                [this] { tellActiveScreenChange(); });
            m_activeWindowWatch = std::move(watch);
        }
    }
    return m_activeWindowWatch && m_activeWindowWatch->isWatching() ? m_activeWindowWatch.get() : nullptr;
}

bool X11IndicatorPanel::followsActiveScreen() const
{
    return activeWindowWatch() != nullptr;
}

std::optional<IndicatorScreen> X11IndicatorPanel::activeScreen() const
{
    const X11ActiveWindowWatch* watch = activeWindowWatch();
    if (!watch)
        return askActiveScreen();
    const X11ActiveWindowWatch::Window& active = watch->activeWindow();
    QScreen* screen = nullptr;
    if (active.id != XCB_WINDOW_NONE && !active.geometry.isEmpty())
        screen = QGuiApplication::screenAt(QPoint(
            active.geometry.x() + active.geometry.width() / 2, active.geometry.y() + active.geometry.height() / 2));
    const bool fullScreen = screen && active.fullScreen;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return IndicatorScreen { screen->geometry(), screen->availableGeometry(), fullScreen };
}

std::optional<IndicatorScreen> X11IndicatorPanel::askActiveScreen() const
{
    QScreen* screen = nullptr;
    bool fullScreen = false;
    if (const xcb_window_t active = activeWindow(); active && m_connection) {
        auto geometryCookie = xcb_get_geometry(m_connection, active);
        auto translateCookie = xcb_translate_coordinates(m_connection, active, m_root, 0, 0);
        auto stateCookie = xcb_get_property(m_connection, 0, active, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_connection, geometryCookie, nullptr);
        xcb_translate_coordinates_reply_t* origin
            = xcb_translate_coordinates_reply(m_connection, translateCookie, nullptr);
        if (geometry && origin)
            screen = QGuiApplication::screenAt(
                QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2));
        if (xcb_get_property_reply_t* state = xcb_get_property_reply(m_connection, stateCookie, nullptr)) {
            const xcb_atom_t fullScreenAtom = atom("_NET_WM_STATE_FULLSCREEN");
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(state));
            const int count = xcb_get_property_value_length(state) / int(sizeof(xcb_atom_t));
            fullScreen = std::find(values, values + count, fullScreenAtom) != values + count;
            std::free(state);
        }
        std::free(geometry);
        std::free(origin);
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
        fullScreen = false;
    }
    if (!screen)
        return std::nullopt;
    return IndicatorScreen { screen->geometry(), screen->availableGeometry(), fullScreen };
}

std::optional<IndicatorScreen> X11IndicatorPanel::panelScreen() const
{
    QScreen* screen = m_window ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return IndicatorScreen { screen->geometry(), screen->availableGeometry(), false };
}

QPoint X11IndicatorPanel::cursorPosition() const
{
    return QCursor::pos();
}

bool X11IndicatorPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_window || watched != m_window.get())
        return false;
    switch (event->type()) {
    case QEvent::Expose:
        // Mapped, perhaps into a new frame of the window manager's.
        if (m_window->isExposed())
            applyShapes();
        return false;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            return m_container.mouseDown(static_cast<QMouseEvent*>(event)->position());
        return false;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            return m_container.mouseUp(static_cast<QMouseEvent*>(event)->position());
        return false;
    case QEvent::MouseMove:
        m_container.pointerMoved(static_cast<QMouseEvent*>(event)->position());
        return false;
    case QEvent::Enter:
        m_container.pointerMoved(static_cast<QEnterEvent*>(event)->position());
        return false;
    case QEvent::Leave:
        // Into the input-only window over the panel's reach, which already said where.
        if (!m_reachHovered)
            m_container.pointerMoved(std::nullopt);
        return false;
    default:
        return false;
    }
}

bool X11IndicatorPanel::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & 0x7f;
    if (m_xfixesFirstEvent && type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        if (reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event)->selection == m_compositorSelection) {
            const bool was = isComposited();
            readCompositor();
            if (isComposited() != was)
                applyShapes();
        }
        return false;
    }
    // Mapped or reparented, perhaps into a new frame of the window manager's, which has
    // none of the input shape yet.
    if (m_shapedInput
        && ((type == XCB_MAP_NOTIFY
                && reinterpret_cast<xcb_map_notify_event_t*>(event)->window == m_shapedInput->window)
            || (type == XCB_REPARENT_NOTIFY
                && reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window == m_shapedInput->window)))
        m_shapedInput.reset();
    if (!m_reachWindow)
        return false;
    switch (type) {
    case XCB_ENTER_NOTIFY: {
        const auto* enter = reinterpret_cast<xcb_enter_notify_event_t*>(event);
        if (enter->event != m_reachWindow)
            return false;
        m_reachHovered = true;
        m_container.pointerMoved(fromReach(enter->event_x, enter->event_y));
        return true;
    }
    case XCB_LEAVE_NOTIFY: {
        const auto* leave = reinterpret_cast<xcb_leave_notify_event_t*>(event);
        if (leave->event != m_reachWindow)
            return false;
        // Perhaps into the panel itself, whose enter comes later: where the pointer is now.
        m_reachHovered = false;
        refreshHover();
        return true;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        if (motion->event != m_reachWindow)
            return false;
        m_container.pointerMoved(fromReach(motion->event_x, motion->event_y));
        return true;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
        if (button->event != m_reachWindow)
            return false;
        if (button->detail == XCB_BUTTON_INDEX_1) {
            const QPointF at = fromReach(button->event_x, button->event_y);
            if (type == XCB_BUTTON_PRESS)
                m_container.mouseDown(at);
            else
                m_container.mouseUp(at);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace quorvik
