/*
 * Keeps one process-wide layout behind a mutex, so threads may read it while another replaces it;
 * readers get a shared pointer that keeps their layout alive after a swap.
 */
#include "Hotkeys/KeyboardLayout.h"

#include <mutex>

namespace quorvik {

namespace {
std::mutex& currentMutex()
{
    static std::mutex m;
    return m;
}
std::shared_ptr<const KeyboardLayout>& currentLayout()
{
    static std::shared_ptr<const KeyboardLayout> layout;
    return layout;
}
} // namespace

std::shared_ptr<const KeyboardLayout> KeyboardLayout::current()
{
    std::lock_guard lock(currentMutex());
    return currentLayout();
}

void KeyboardLayout::setCurrent(std::shared_ptr<const KeyboardLayout> layout)
{
    std::lock_guard lock(currentMutex());
    currentLayout() = std::move(layout);
}

} // namespace quorvik
