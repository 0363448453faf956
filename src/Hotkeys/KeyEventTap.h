#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace quorvik {

// Modifier flags carried by every tapped key event, in the program's canonical form:
// one device-independent bit per kind of modifier, and one device bit per physical
// key (left and right keys of one kind set the same device-independent bit).
namespace KeyEventFlags {
inline constexpr std::uint64_t alphaShift = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t function = 0x800000;

inline constexpr std::uint64_t leftControl = 0x01;
inline constexpr std::uint64_t leftShift = 0x02;
inline constexpr std::uint64_t rightShift = 0x04;
inline constexpr std::uint64_t leftCommand = 0x08;
inline constexpr std::uint64_t rightCommand = 0x10;
inline constexpr std::uint64_t leftOption = 0x20;
inline constexpr std::uint64_t rightOption = 0x40;
inline constexpr std::uint64_t rightControl = 0x2000;
} // namespace KeyEventFlags

// A system-wide view of the keyboard, on a thread of its own. Every key press and
// release of every application reaches the handler on that thread, in order; the
// handler decides at once whether the event is swallowed. Only events of keys the
// owner declared as grabs can actually be swallowed; any other event has already
// gone on its way and the decision is ignored.
class KeyEventTap {
public:
    enum class Kind { keyDown, keyUp, flagsChanged };

    struct Event {
        Kind kind = Kind::keyDown;
        std::uint16_t keyCode = 0xFFFF; // the program's key code; 0xFFFF for a key it has no code for
        std::uint64_t flags = 0; // KeyEventFlags held after this event
        bool isAutoRepeat = false;
    };

    // A key whose events may need to be swallowed. `modifiers` uses the binding mask
    // (Command 0x100, Shift 0x200, Option 0x800, Control 0x1000, fn 0x10000).
    struct Grab {
        enum class Match {
            anyModifiers, // the key whatever else is held
            exactly, // the key with exactly these modifiers
            atLeast, // the key with these modifiers and possibly others
        };
        std::uint16_t keyCode = 0;
        std::uint32_t modifiers = 0;
        Match match = Match::anyModifiers;
        bool operator==(const Grab&) const = default;
    };

    enum class Status {
        stopped,
        installing,
        active, // listening; `suppressing()` says whether the grabs hold
        reconnecting, // the display connection broke; trying again
        failed, // could not listen at all; inert until started again
    };

    using Handler = std::function<bool(const Event&)>;
    // Called on the tap thread whenever the status changes.
    using StatusHandler = std::function<void(Status)>;

    virtual ~KeyEventTap() = default;

    // Stops whatever ran and starts listening on a new thread of this name.
    virtual void start(const QString& threadName, QList<Grab> grabs, Handler handler, StatusHandler statusHandler = {})
        = 0;
    // Replaces the grabs of a running tap without restarting it.
    virtual void setGrabs(QList<Grab> grabs) = 0;
    // Ends listening and the thread; returns once the thread is gone.
    virtual void stop() = 0;

    virtual Status status() const = 0;
    // Whether every declared grab is in place, so that swallowing works.
    virtual bool suppressing() const = 0;
};

} // namespace quorvik
