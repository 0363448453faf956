#pragma once

#include <QRect>
#include <QRegion>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace quorvik::test {

// What the X server holds about a window, read through a test's own connection.

inline bool xViewable(xcb_connection_t* c, xcb_window_t w)
{
    auto reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return result;
}

// The window's place on the screen (`root`'s coordinates).
inline QRect xGeometry(xcb_connection_t* c, xcb_window_t root, xcb_window_t w)
{
    auto g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    auto t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    QRect r;
    if (g && t)
        r = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return r;
}

// One of the window's shapes, in its own coordinates; an unshaped window's is its
// whole rectangle.
inline QRegion xShape(xcb_connection_t* c, xcb_window_t w, xcb_shape_kind_t kind)
{
    QRegion out;
    auto reply = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, kind), nullptr);
    if (reply) {
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
            out += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    }
    std::free(reply);
    return out;
}

} // namespace quorvik::test
