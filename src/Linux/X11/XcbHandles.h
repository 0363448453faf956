#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>

namespace quorvik {

// What xcb hands over (replies, events) is malloc'd and freed by the receiver.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Releases xkbcommon's objects.
struct XkbDeleter {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

} // namespace quorvik
