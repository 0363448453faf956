/*
 * Opens a connection of its own, lets one flag fall at the first check that fails, and closes the
 * connection again whichever way the answer went.
 */
#include "Linux/X11/X11AccessibilityStatus.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace quorvik::X11AccessibilityStatus {

PermissionStatus current(const QByteArray& display)
{
    if (display.isEmpty() && !qEnvironmentVariableIsSet("DISPLAY"))
        return PermissionStatus::denied;
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (!c)
        return PermissionStatus::denied;
    bool ok = xcb_connection_has_error(c) == 0;
    if (ok) {
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
        const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
        ok = xtest && xtest->present && xinput && xinput->present;
    }
    // Asked only when both extensions are present, since xcb shuts a connection down on a request
    // for a missing one. This reply is ours to free; the extension data above belongs to the
    // connection.
    if (ok) {
        xcb_input_xi_query_version_reply_t* version
            = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr);
        ok = version && version->major_version >= 2;
        std::free(version);
    }
    xcb_disconnect(c);
    return ok ? PermissionStatus::granted : PermissionStatus::denied;
}

} // namespace quorvik::X11AccessibilityStatus
