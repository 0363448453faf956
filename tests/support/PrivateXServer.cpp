/*
 * Starts an Xvfb server for a test, optionally with openbox on it, and stops both on destruction.
 * The constructor learns the display number through a pipe, stores it as ":N", and then, when
 * asked, starts the manager against that display and blocks until it maps windows. The display
 * name doubles as the success flag: it stays empty, or is cleared again, whenever a step fails, so
 * callers check isRunning() or the result of serveApplication() rather than catch an error.
 */
#include "support/PrivateXServer.h"

#include <QDeadlineTimer>

#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quorvik::test {

PrivateXServer::PrivateXServer()
    : PrivateXServer(Options {})
{
}

PrivateXServer::PrivateXServer(Options options)
{
    // Xvfb writes the display number it chose to the descriptor given by -displayfd.
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // Runs in the child between fork and exec. The write end has to survive the exec, because Xvfb
    // is told only its number.
    m_process.setChildProcessModifier([fd = fds[1]] {
        ::fcntl(fd, F_SETFD, 0);
        // The server goes with the test, however the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    m_process.setProgram(QStringLiteral("Xvfb"));
    m_process.setArguments({ QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(options.screen.width()).arg(options.screen.height()),
        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset") });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With the parent's write end closed straight after the start, a server that dies early gives
    // end of file, and the loop below stops at once instead of waiting out its 20 seconds.
    m_process.start();
    ::close(fds[1]);

    QByteArray number;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        pollfd p { fds[0], POLLIN, 0 };
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char c;
        if (::read(fds[0], &c, 1) != 1)
            break;
        // The newline ends the number: "99\n" leaves "99", which becomes the display ":99".
        if (c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (number.isEmpty())
        return;
    m_display = ':' + number;
    if (!options.windowManager)
        return;
    m_windowManager.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProgram(QStringLiteral("openbox"));
    m_windowManager.setArguments({ QStringLiteral("--sm-disable") });
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start();
    // On failure Xvfb itself keeps running until the destructor; only the name is dropped, so
    // isRunning() turns false.
    if (!waitForWindowManager())
        m_display.clear();
}

bool PrivateXServer::serveApplication() const
{
    if (!isRunning()) {
        std::fprintf(stderr, "no private X server\n");
        return false;
    }
    qputenv("DISPLAY", m_display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

// The window manager is up once it has named its check window on the root.
bool PrivateXServer::waitForWindowManager()
{
    xcb_connection_t* c = xcb_connect(m_display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // The 0 creates the atom if the manager has not done so yet; asking only for an existing one
    // could give none, and the wait would then look for the wrong property.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    const xcb_atom_t check = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    // The root's property changes wake the wait; nothing else is sent to this client.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the first check, so a property set between check and wait still wakes the
    // poll.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const auto present = [&] {
        auto reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool found = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        return found;
    };
    QDeadlineTimer deadline(20000);
    const auto waitUntil = [&](const auto& condition, qint64 limit) {
        QDeadlineTimer step(std::min(limit, deadline.remainingTime()));
        bool met = condition();
        // The poll is cut to 100 ms because reading a reply can already have moved events into
        // xcb's queue, leaving the socket quiet, and because the probe's mapping need not send
        // this client an event.
        while (!met && !step.hasExpired()) {
            pollfd p { xcb_get_file_descriptor(c), POLLIN, 0 };
            ::poll(&p, 1, int(std::min<qint64>(step.remainingTime(), 100)));
            while (xcb_generic_event_t* event = xcb_poll_for_event(c))
                std::free(event);
            met = condition();
        }
        return met;
    };
    // Shares one deadline with the probing: a name seen after 3 seconds leaves 17 for tries of at
    // most 2 seconds each.
    bool ready = waitUntil(present, 20000);
    // A named manager may not be managing yet: a window mapped too early can stay unmapped, so
    // the manager is ready once it has mapped one (mapped again when it was missed).
    const xcb_window_t probe = xcb_generate_id(c);
    // No attributes are set, so override-redirect stays off and a manager that redirects maps gets
    // to handle the window.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    const auto viewable = [&] {
        auto reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
        const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return mapped;
    };
    bool managed = false;
    while (ready && !managed && !deadline.hasExpired()) {
        xcb_map_window(c, probe);
        xcb_flush(c);
        managed = waitUntil(viewable, 2000);
        // Mapping an already mapped window does nothing, so it is unmapped first to make the next
        // try a fresh request.
        if (!managed) {
            xcb_unmap_window(c, probe);
            xcb_flush(c);
        }
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    ready = ready && managed;
    xcb_disconnect(c);
    return ready;
}

PrivateXServer::~PrivateXServer()
{
    // The manager goes first, while its display still exists; each process gets 3 seconds to end
    // before it is killed.
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(3000))
            m_windowManager.kill();
        m_windowManager.waitForFinished(3000);
    }
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

} // namespace quorvik::test
