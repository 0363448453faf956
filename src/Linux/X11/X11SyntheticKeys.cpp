/*
 * Keeps one process-wide queue of announced key events, numbered in order and guarded by a mutex.
 * announce() appends to it, and each Reader searches it from its own last match onwards, so
 * several readers can match the same entry. Entries leave by age or by number, not by being
 * matched.
 */
#include "Linux/X11/X11SyntheticKeys.h"

#include <chrono>
#include <deque>
#include <mutex>

namespace quorvik {

namespace {

struct Announced {
    std::uint64_t sequence;
    std::uint8_t keycode;
    bool press;
    std::chrono::steady_clock::time_point at;
};

constexpr auto remembered = std::chrono::seconds(1);
constexpr std::size_t mostRemembered = 64;

std::mutex mutex;
std::deque<Announced> announced;
std::uint64_t lastSequence = 0;

void forgetOld(std::chrono::steady_clock::time_point now)
{
    // Trims from the front: of 70 entries the first 6 go whatever their age.
    while (!announced.empty() && (now - announced.front().at > remembered || announced.size() > mostRemembered))
        announced.pop_front();
}

} // namespace

void X11SyntheticKeys::announce(const std::vector<KeyEvent>& events)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    for (const auto& [keycode, press] : events)
        announced.push_back({ ++lastSequence, keycode, press, now });
    forgetOld(now);
}

bool X11SyntheticKeys::Reader::isSynthetic(std::uint8_t keycode, bool press)
{
    std::lock_guard lock(mutex);
    forgetOld(std::chrono::steady_clock::now());
    for (const Announced& a : announced) {
        // Numbers start at 1, so a new reader's 0 skips nothing.
        if (a.sequence <= m_seen)
            continue;
        // Earlier announcements this reader never met (it started late) are passed over.
        if (a.keycode == keycode && a.press == press) {
            m_seen = a.sequence;
            return true;
        }
    }
    // m_seen stays as it was, so a user's key in between uses up no announcement.
    return false;
}

} // namespace quorvik
