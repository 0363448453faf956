/*
 * Answers questions about windows and applications by reading window properties over one X
 * connection and matching them with desktop entries on disk. Each query that needs the server
 * calls connect() first, so the connection is opened on first use and replaced after it breaks;
 * atom() and windowClass() rely on their caller having done so. A window leads to its class, the
 * class to a desktop entry, and the entry's id is what the look-ups of names, icons and windows to
 * activate take. Atoms are remembered per connection, resolved classes for the object's life.
 */
#include "Linux/X11/X11ActiveApplication.h"

#include "Linux/Desktop/DesktopEntry.h"
#include "Linux/X11/XcbHandles.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quorvik {

namespace {
} // namespace

X11ActiveApplication::X11ActiveApplication(QByteArray displayName, QStringList applicationDirs)
    : m_displayName(std::move(displayName))
    , m_applicationDirs(std::move(applicationDirs))
{
    // locateAll lists the user's own folder before the system ones. Both look-ups walk this list
    // in order, so the order decides which of two equal entries wins.
    if (m_applicationDirs.isEmpty())
        m_applicationDirs = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("applications"), QStandardPaths::LocateDirectory);
}

X11ActiveApplication::~X11ActiveApplication()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// Keeps a working connection and otherwise opens a new one. On failure m_connection is null again,
// so the next call makes a fresh attempt and the destructor has nothing to close.
bool X11ActiveApplication::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection)
        xcb_disconnect(m_connection);
    // Atom numbers are handed out by the server, and a restarted one may number them differently.
    m_atoms.clear();
    m_connection = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
    // xcb_connect reports failure through an error state on the object it returns, and that object
    // has to be disconnected too.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    return true;
}

// Interns a name once per connection, which spares a round trip on later calls. The server creates
// an atom it doesn't know yet; a failed request is remembered as XCB_ATOM_NONE until the next
// reconnect.
xcb_atom_t X11ActiveApplication::atom(const char* name)
{
    const auto it = m_atoms.constFind(name);
    if (it != m_atoms.cend())
        return *it;
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    m_atoms.insert(name, a);
    return a;
}

std::optional<QString> X11ActiveApplication::windowClass(xcb_window_t window)
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) <= 0)
        return std::nullopt;
    // "instance\0class\0"
    const QByteArray value(
        static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
    // "term\0Term\0" splits into "term", "Term" and an empty part, which gives "Term". With the
    // class missing or empty the instance stands in; split returns at least one part, so parts[0]
    // exists.
    const QList<QByteArray> parts = value.split('\0');
    const QByteArray cls = parts.size() > 1 && !parts[1].isEmpty() ? parts[1] : parts[0];
    if (cls.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(cls);
}

// Finds the entry for a class without regard to case. The result is cached even when nothing
// matched, so the directories are scanned once per class and later changes to the files aren't
// seen.
std::optional<X11ActiveApplication::Entry> X11ActiveApplication::desktopEntryFor(const QString& windowClass)
{
    const QString key = windowClass.toLower();
    if (const auto it = m_entries.constFind(key); it != m_entries.cend())
        return *it;
    std::optional<Entry> byFileName;
    std::optional<Entry> found;
    for (const QString& dir : std::as_const(m_applicationDirs)) {
        const QStringList files = QDir(dir).entryList({ QStringLiteral("*.desktop") }, QDir::Files);
        for (const QString& file : files) {
            const std::optional<DesktopEntry> entry = DesktopEntry::read(QDir(dir).filePath(file));
            if (!entry)
                continue;
            const QString id = file.chopped(int(std::strlen(".desktop")));
            const QString name = entry->localizedValue(QStringLiteral("Name")).value_or(QString());
            const QString wmClass = entry->value(QStringLiteral("StartupWMClass")).value_or(QString());
            if (!wmClass.isEmpty() && wmClass.toLower() == key) {
                found = Entry { id, name };
                break;
            }
            // A file name match is only kept in reserve while the scan goes on. For the class
            // "Foo", foo.desktop in the first directory still loses to a bar.desktop in a later
            // one with StartupWMClass=foo, and the id is then "bar".
            if (!byFileName && id.toLower() == key)
                byFileName = Entry { id, name };
        }
        if (found)
            break;
    }
    if (!found)
        found = byFileName;
    m_entries.insert(key, found);
    return found;
}

// Fills in what the window offers: without a process id or a class those fields keep their
// defaults, and the window's id is still returned. Nothing is returned only without a connection
// or a window.
std::optional<Workspace::FrontmostApplication> X11ActiveApplication::applicationOf(xcb_window_t window)
{
    if (!connect() || window == XCB_WINDOW_NONE)
        return std::nullopt;
    Workspace::FrontmostApplication app;
    app.windowID = window;
    XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= int(sizeof(std::uint32_t)))
        app.processID = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
    if (const auto cls = windowClass(window)) {
        app.windowClass = *cls;
        if (const auto entry = desktopEntryFor(*cls)) {
            app.id = entry->id;
            app.name = entry->name.isEmpty() ? *cls : entry->name;
        } else {
            app.id = *cls;
            app.name = *cls;
        }
    }
    return app;
}

std::optional<QString> X11ActiveApplication::windowTitle(xcb_window_t window)
{
    if (!connect() || window == XCB_WINDOW_NONE)
        return std::nullopt;
    // One bounded round trip: a title longer than 4 KiB is cut there.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr));
    if (!reply || reply->format != 8 || xcb_get_property_value_length(reply.get()) <= 0)
        return std::nullopt;
    const QString title = QString::fromUtf8(
        static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

// Goes on to the next directory when a file is missing, unreadable or lacks the key, so the first
// one that has the key supplies the value.
std::optional<QString> X11ActiveApplication::desktopEntryValue(const QString& appID, const QString& key)
{
    // The id becomes a file name directly inside each directory; a slash would turn it into a path
    // to somewhere else.
    if (appID.isEmpty() || appID.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString& dir : std::as_const(m_applicationDirs)) {
        const QString path = QDir(dir).filePath(appID + QStringLiteral(".desktop"));
        if (!QFileInfo::exists(path))
            continue;
        const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
        if (!entry)
            continue;
        const std::optional<QString> value = entry->localizedValue(key);
        if (value)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> X11ActiveApplication::applicationName(const QString& appID)
{
    return desktopEntryValue(appID, QStringLiteral("Name"));
}

QImage X11ActiveApplication::applicationIcon(const QString& appID, xcb_window_t window)
{
    constexpr int side = 32;
    if (const auto icon = desktopEntryValue(appID, QStringLiteral("Icon"))) {
        QImage image;
        if (QDir::isAbsolutePath(*icon))
            image = QIcon(*icon).pixmap(side, side).toImage();
        else
            image = QIcon::fromTheme(*icon).pixmap(side, side).toImage();
        // A theme without that icon, or a file that can't be loaded, gives a null image, and the
        // window's own icon is tried instead.
        if (!image.isNull())
            return image;
    }
    return windowIcon(window);
}

QImage X11ActiveApplication::windowIcon(xcb_window_t window)
{
    if (!connect() || window == XCB_WINDOW_NONE)
        return {};
    // Width, height, then ARGB pixels, for each size the window offers; read up to
    // 1 MiB, enough for a 256-pixel icon and the smaller ones before it.
    constexpr quint32 maxWords = 256 * 1024;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, maxWords), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* words = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    const qsizetype count = xcb_get_property_value_length(reply.get()) / qsizetype(sizeof(quint32));
    // The smallest size of at least 32 pixels, else the largest one.
    qsizetype best = -1;
    quint32 bestSide = 0;
    for (qsizetype at = 0; at + 2 <= count;) {
        const quint32 w = words[at];
        const quint32 h = words[at + 1];
        // Stops at a malformed or cut-off image and keeps the best one found before it. The loop
        // condition keeps count - at - 2 from going negative, and the limit of 1024 on each side
        // bounds the product.
        if (w == 0 || h == 0 || w > 1024 || h > 1024 || qsizetype(w) * h > count - at - 2)
            break;
        const quint32 s = std::max(w, h);
        // Below 32 anything larger wins; from 32 on only something smaller that still reaches 32
        // does. Sizes 16, 48, 32 and 64 in this order select 16, then 48, then 32, and 64 is
        // passed over.
        const bool better = best < 0 || (bestSide < 32 ? s > bestSide : (s >= 32 && s < bestSide));
        if (better) {
            best = at;
            bestSide = s;
        }
        // Steps over the two size words and the pixels: a 16 by 16 image at 0 puts the next one at
        // 258.
        at += 2 + qsizetype(w) * h;
    }
    if (best < 0)
        return {};
    const int w = int(words[best]);
    const int h = int(words[best + 1]);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The pixels are copied because the reply that holds them is gone once this method
        // returns.
        for (int x = 0; x < w; ++x)
            line[x] = words[best + 2 + qsizetype(y) * w + x];
    }
    return image;
}

std::optional<Workspace::FrontmostApplication> X11ActiveApplication::frontmostApplication()
{
    if (!connect())
        return std::nullopt;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(xcb_window_t)))
        return std::nullopt;
    const xcb_window_t window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // A desktop with no active window may give 0 here, which applicationOf turns into no
    // application.
    return applicationOf(window);
}

// Resolves the listed windows one after another, each with its own round trips, and asks for the
// first whose id matches. A missing list has length zero and ends as notRunning.
Workspace::Activation X11ActiveApplication::activate(const QString& appID)
{
    if (!connect())
        return Workspace::Activation::notRunning;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!reply)
        return Workspace::Activation::notRunning;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_window_t));
    for (int i = 0; i < count; ++i) {
        const auto app = applicationOf(windows[i]);
        if (!app || app->id != appID)
            continue;
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = windows[i];
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2; // a request from a pager, which window managers honour
        message.data.data32[1] = XCB_CURRENT_TIME;
        // Window managers select these masks on the root, which is how the request reaches them.
        // The check waits for the server, so activated means that it accepted the event, not that
        // the window has the focus already.
        const xcb_void_cookie_t sent = xcb_send_event_checked(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, sent));
        return error ? Workspace::Activation::refused : Workspace::Activation::activated;
    }
    return Workspace::Activation::notRunning;
}

} // namespace quorvik
