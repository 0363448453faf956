#pragma once

#include "Paste/Pasteboard.h"

#include <QByteArray>
#include <QHash>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvik {

// Our CLIPBOARD and PRIMARY, served from a thread and X connection of their own: X11
// hands the data over only when a reader asks for it, and the answer must not wait for
// whatever the main thread is doing at that moment (right after a paste keystroke it is
// busy, and the target waits for us).
//
// A claim is stamped with a fresh server time (a property change's), never CurrentTime,
// and counts only when the server names our window the owner afterwards. The owner
// answers TARGETS, TIMESTAMP, MULTIPLE and every target `X11SelectionTarget` offers for
// the contents; data larger than one request goes in pieces (INCR), each reader's
// transfer on its own, ended when its window goes or it takes no piece for
// `transferStallLimit`. A request older than our claim, for a target we do not hold, or
// once another program took the selection, is refused. Each answered request is noted
// (`served`), with the reader's client and whether its answer is all out, and
// `onServed` is called from the owner's thread.
class X11SelectionOwner {
public:
    // One request answered, or one transfer in pieces ended.
    struct Served {
        std::uint64_t claim = 0; // the claim whose contents were asked for
        std::uint32_t client = 0; // the reader's client bits
        xcb_atom_t selection = 0;
        xcb_atom_t target = 0;
        bool answered = false; // the whole answer is out (a refusal too); false while pieces go
    };
    struct Claim {
        std::uint64_t number = 0;
        xcb_timestamp_t at = 0;
    };

    static constexpr std::chrono::milliseconds transferStallLimit { 5000 };
    // The longest a claim waits for the owner's thread and the server.
    static constexpr std::chrono::milliseconds claimLimit { 2000 };

    // `displayName` empty means $DISPLAY.
    explicit X11SelectionOwner(const QByteArray& displayName, std::function<void()> onServed = {});
    ~X11SelectionOwner();
    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

    bool isConnected() const { return m_c != nullptr; }
    xcb_window_t window() const { return m_window; }
    xcb_atom_t clipboardAtom() const { return m_clipboard; }
    // The bits of a window id that name its client.
    std::uint32_t clientMask() const { return m_clientMask; }

    // Takes `selection` holding `item`'s formats; an empty item leaves the selection
    // with no owner. None when the server did not take it.
    std::optional<Claim> claim(xcb_atom_t selection, const PasteboardItem& item);
    // The requests answered for the claims numbered in `claims`, oldest first (the
    // latest few hundred are kept).
    std::vector<Served> served(std::initializer_list<std::uint64_t> claims) const;
    // When we own the CLIPBOARD and a clipboard manager runs: asks it to keep a copy
    // (SAVE_TARGETS), serving its reads meanwhile, for at most `atMost`. True once the
    // manager said it took it.
    bool handOverToManager(std::chrono::milliseconds atMost);

private:
    struct Target {
        xcb_atom_t target = 0;
        xcb_atom_t type = 0;
        std::uint8_t format = 8;
        QByteArray bytes;
    };
    struct Offer {
        std::vector<Target> targets;
    };
    struct Command {
        enum class Kind { claim, handOver } kind = Kind::claim;
        xcb_atom_t selection = 0;
        std::shared_ptr<const Offer> offer; // none: give the selection up
        std::chrono::steady_clock::time_point until {};
        // The result, under m_lock.
        bool done = false;
        bool ok = false;
        Claim claim;
    };
    // What one selection of ours holds.
    struct Held {
        std::shared_ptr<const Offer> offer;
        xcb_timestamp_t at = 0;
        std::uint64_t claim = 0;
    };
    // An answer going out in pieces.
    struct Transfer {
        xcb_window_t requestor = 0;
        xcb_atom_t property = 0;
        xcb_atom_t type = 0;
        std::uint8_t format = 8;
        std::shared_ptr<const Offer> offer; // holds `bytes`
        const QByteArray* bytes = nullptr;
        qsizetype sent = 0;
        std::chrono::steady_clock::time_point until {};
        Served served;
    };

    xcb_atom_t intern(const QByteArray& name);
    std::shared_ptr<const Offer> offerFor(const PasteboardItem& item);
    bool run(const std::shared_ptr<Command>& command, std::chrono::milliseconds atMost);
    void loop();
    void takeCommands();
    void take(xcb_generic_event_t* event);
    void stamped(xcb_timestamp_t at);
    void finish(const std::shared_ptr<Command>& command, bool ok);
    Held* heldFor(xcb_atom_t selection);
    void serve(const xcb_selection_request_event_t& request);
    // Converts one target into `property` of `requestor`; false for a refusal.
    bool convert(const xcb_selection_request_event_t& request, const Held& held, xcb_atom_t target, xcb_atom_t property,
        std::vector<Served>& served);
    bool convertMultiple(const xcb_selection_request_event_t& request, const Held& held, std::vector<Served>& served);
    void sendPiece(Transfer& transfer);
    void endTransfers(const std::function<bool(const Transfer&)>& which);
    void note(std::vector<Served> served);
    int nextDeadlineMs() const;

    std::function<void()> m_onServed;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    std::uint32_t m_clientMask = 0;
    int m_wake = -1; // an eventfd: commands are waiting
    std::uint32_t m_maxBytes = 0; // the most one property change carries
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_multiple = 0, m_timestamp = 0, m_saveTargets = 0, m_incr = 0,
               m_atomPair = 0, m_stamp = 0, m_manager = 0, m_saveProperty = 0;
    QHash<QByteArray, xcb_atom_t> m_atoms; // the main thread's

    mutable std::mutex m_lock;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<Command>> m_commands;
    std::deque<Served> m_served;
    std::uint64_t m_claims = 0;
    bool m_stop = false;

    // The owner thread's own.
    std::deque<std::shared_ptr<Command>> m_awaitingStamp;
    std::shared_ptr<Command> m_handOver;
    Held m_clipboardHeld;
    Held m_primaryHeld;
    std::vector<Transfer> m_transfers;

    std::thread m_thread;
};

} // namespace quorvik
