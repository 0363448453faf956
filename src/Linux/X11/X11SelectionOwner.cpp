/*
 * Answers X11 selection requests from a dedicated thread. Callers queue a command, write to an
 * eventfd and block in `run` until `finish` marks it done. The thread's `loop` moves each command
 * on to wait for a server timestamp, and `stamped` then performs the claim or asks the clipboard
 * manager for its copy. Requests go through `serve` to `convert`, which writes the answer at once
 * or starts a transfer that property deletions drive piece by piece. The lock covers the command
 * queue, the command results, the claim counter, the stop flag and the served log; contents held
 * and transfers belong to the thread alone and need none.
 */
#include "Linux/X11/X11SelectionOwner.h"

#include "Linux/X11/X11SelectionTarget.h"
#include "Linux/X11/XcbHandles.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quorvik {

namespace {

using OwnerClock = std::chrono::steady_clock;

// Whether X time `a` comes after `b`; the server's clock wraps every 49 days.
bool ownerTimeIsLater(xcb_timestamp_t a, xcb_timestamp_t b)
{
    // The unsigned difference read as signed survives the wrap: a = 5 and b = 0xFFFFFFFB give 10,
    // so a is later, although it is the smaller number. This holds while the two times are less
    // than 2^31 ms (about 24 days) apart.
    return std::int32_t(a - b) > 0;
}

// The answered requests kept for the main thread to look through.
constexpr std::size_t servedKept = 256;
// Transfers in pieces at once; a reader asking for more is refused.
constexpr std::size_t transfersAtMost = 32;
// The pairs of a MULTIPLE request taken in.
constexpr std::uint32_t multiplePairsAtMost = 64;

} // namespace

X11SelectionOwner::X11SelectionOwner(const QByteArray& displayName, std::function<void()> onServed)
    : m_onServed(std::move(onServed))
{
    // Without a connection no thread is started and the eventfd is never opened; `claim`,
    // `handOverToManager` and the destructor all check `m_c` first for that reason.
    m_c = connectToDisplay(displayName);
    if (!m_c)
        return;
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const xcb_setup_t* setup = xcb_get_setup(m_c);
    // The server gives each client a range of ids; the bits outside the mask name the client. With
    // a mask of 0x001fffff, window 0x04400007 belongs to client 0x04400000.
    m_clientMask = ~setup->resource_id_mask;
    // The core protocol's limit, not BIG-REQUESTS': every reader can take a property
    // that size in one read.
    m_maxBytes = (std::uint32_t(setup->maximum_request_length) * 4 - sizeof(xcb_change_property_request_t)) & ~3u;
    // The stamps of our claims come as changes of its properties.
    m_window = createHiddenWindow(m_c, XCB_EVENT_MASK_PROPERTY_CHANGE);
    const std::pair<const char*, xcb_atom_t*> atoms[] = { { "CLIPBOARD", &m_clipboard }, { "TARGETS", &m_targets },
        { "MULTIPLE", &m_multiple }, { "TIMESTAMP", &m_timestamp }, { "SAVE_TARGETS", &m_saveTargets },
        { "INCR", &m_incr }, { "ATOM_PAIR", &m_atomPair }, { "QUORVIK_SELECTION_STAMP", &m_stamp },
        { "CLIPBOARD_MANAGER", &m_manager }, { "QUORVIK_SELECTION_SAVE", &m_saveProperty } };
    for (const auto& [name, atom] : atoms)
        *atom = intern(name);
    // The thread starts last: it reads the window, the atoms and the size limit without a lock, so
    // they must be final by now.
    m_thread = std::thread([this] { loop(); });
}

X11SelectionOwner::~X11SelectionOwner()
{
    if (!m_c)
        return;
    {
        const std::lock_guard lock(m_lock);
        // Set under the lock, so that `run` either queued its command before this, and the thread
        // fails it on its way out, or sees the flag and returns at once.
        m_stop = true;
    }
    const std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    // The thread uses the connection and the eventfd until it ends, so both are closed only after
    // the join.
    m_thread.join();
    xcb_disconnect(m_c);
    ::close(m_wake);
}

// The cache has no lock: it is filled by the constructor before the thread exists and afterwards
// only through `claim`, so claims must come from one thread. A failed lookup is not remembered and
// is tried again next time.
xcb_atom_t X11SelectionOwner::intern(const QByteArray& name)
{
    if (const auto known = m_atoms.constFind(name); known != m_atoms.cend())
        return *known;
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(name.size()), name.constData()), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    m_atoms.insert(name, reply->atom);
    return reply->atom;
}

// Runs on the caller's thread, so that the round trips for new atom names don't hold up the
// answers to readers. A format whose name or type gets no atom is left out; the others are still
// offered.
std::shared_ptr<const X11SelectionOwner::Offer> X11SelectionOwner::offerFor(const PasteboardItem& item)
{
    auto offer = std::make_shared<Offer>();
    for (X11SelectionTarget& target : X11SelectionTarget::offeredFor(item)) {
        const xcb_atom_t name = intern(target.target);
        const xcb_atom_t type = intern(target.type);
        if (name != XCB_ATOM_NONE && type != XCB_ATOM_NONE)
            offer->targets.push_back({ name, type, target.format, std::move(target.bytes) });
    }
    return offer;
}

// The command is shared because the wait may end first: the thread can still finish it after the
// caller has given up. The command is pushed before the eventfd is written, so a thread that wakes
// finds it in the queue. Waiting releases the lock, which `finish` needs.
bool X11SelectionOwner::run(const std::shared_ptr<Command>& command, std::chrono::milliseconds atMost)
{
    std::unique_lock lock(m_lock);
    if (m_stop)
        return false;
    m_commands.push_back(command);
    const std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    return m_finished.wait_for(lock, atMost, [&] { return command->done; }) && command->ok;
}

std::optional<X11SelectionOwner::Claim> X11SelectionOwner::claim(xcb_atom_t selection, const PasteboardItem& item)
{
    if (!m_c)
        return std::nullopt;
    auto command = std::make_shared<Command>();
    command->selection = selection;
    // An empty item leaves the offer null, which `stamped` takes as giving the selection up.
    if (!item.isEmpty())
        command->offer = offerFor(item);
    if (!run(command, claimLimit))
        return std::nullopt;
    const std::lock_guard lock(m_lock);
    return command->claim;
}

bool X11SelectionOwner::handOverToManager(std::chrono::milliseconds atMost)
{
    if (!m_c)
        return false;
    auto command = std::make_shared<Command>();
    command->kind = Command::Kind::handOver;
    command->until = OwnerClock::now() + atMost;
    // The owner's thread ends it at `until`; the margin is for a thread that never got to it.
    return run(command, atMost + claimLimit);
}

// Entries are copied out under the lock, because the owner's thread appends to the log and drops
// old entries meanwhile.
std::vector<X11SelectionOwner::Served> X11SelectionOwner::served(std::initializer_list<std::uint64_t> claims) const
{
    std::vector<Served> found;
    const std::lock_guard lock(m_lock);
    for (const Served& served : m_served) {
        if (std::find(claims.begin(), claims.end(), served.claim) != claims.end())
            found.push_back(served);
    }
    return found;
}

// --- the owner's thread ---

void X11SelectionOwner::loop()
{
    pollfd fds[2] = { { xcb_get_file_descriptor(m_c), POLLIN, 0 }, { m_wake, POLLIN, 0 } };
    for (;;) {
        {
            const std::lock_guard lock(m_lock);
            if (m_stop)
                break;
        }
        takeCommands();
        // Also picks up events that xcb queued while an earlier step waited for a reply. Such
        // events no longer make the socket readable, so going to `poll` without draining them
        // could leave them lying there.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            take(e);
            std::free(e);
        }
        // Deadlines are checked after the events, so a reader whose deletion was just taken in has
        // its time extended before it is judged.
        const auto now = OwnerClock::now();
        endTransfers([now](const Transfer& transfer) { return transfer.until <= now; });
        if (m_handOver && m_handOver->until <= now)
            finish(std::exchange(m_handOver, {}), false);
        if (xcb_connection_has_error(m_c)) {
            // Nothing more comes from the server: what waits for it fails now.
            for (const auto& waiting : std::exchange(m_awaitingStamp, {}))
                finish(waiting, false);
            if (m_handOver)
                finish(std::exchange(m_handOver, {}), false);
            // `poll` skips a negative descriptor. A broken connection would otherwise report
            // itself ready each time and the loop would spin; now only commands and deadlines wake
            // it.
            fds[0].fd = -1;
        }
        xcb_flush(m_c);
        ::poll(fds, 2, nextDeadlineMs());
        // The eventfd is non-blocking, so this returns at once when something else ended the
        // `poll`. Reading resets the count, and the next round takes the commands, so one queued
        // just before the read is not lost.
        std::uint64_t count = 0;
        (void)!::read(m_wake, &count, sizeof count);
    }
    // Callers may still be blocked in `run`; failing their commands here releases them at once
    // instead of at their time limit.
    for (const auto& waiting : std::exchange(m_awaitingStamp, {}))
        finish(waiting, false);
    if (m_handOver)
        finish(std::exchange(m_handOver, {}), false);
    std::deque<std::shared_ptr<Command>> left;
    {
        const std::lock_guard lock(m_lock);
        // Swapped out first because `finish` takes the same lock. Nothing can be added after this:
        // `m_stop` is set and `run` refuses new commands.
        left.swap(m_commands);
    }
    for (const auto& command : left)
        finish(command, false);
}

// The time `poll` may sleep: -1, without limit, when neither a transfer nor a hand-over is
// running.
int X11SelectionOwner::nextDeadlineMs() const
{
    auto next = OwnerClock::time_point::max();
    for (const Transfer& transfer : m_transfers)
        next = std::min(next, transfer.until);
    if (m_handOver)
        next = std::min(next, m_handOver->until);
    if (next == OwnerClock::time_point::max())
        return -1;
    // Rounded up, as 0.4 ms left would otherwise become 0 and the loop would spin until the
    // deadline. The cap of a minute only causes an early wake, after which the rest is worked out
    // again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - OwnerClock::now()).count();
    return int(std::clamp<std::int64_t>(left, 0, 60000));
}

void X11SelectionOwner::takeCommands()
{
    std::deque<std::shared_ptr<Command>> commands;
    {
        const std::lock_guard lock(m_lock);
        commands.swap(m_commands);
    }
    for (const auto& command : commands) {
        if (xcb_connection_has_error(m_c)) {
            finish(command, false);
            continue;
        }
        if (command->kind == Command::Kind::handOver) {
            XcbReply<xcb_get_selection_owner_reply_t> manager(
                xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_manager), nullptr));
            // Only one hand-over can run, as `m_handOver` has room for one. With no contents held
            // or no manager there is nothing to ask for, and the caller learns it at once.
            if (m_handOver || !m_clipboardHeld.offer || !manager || manager->owner == XCB_NONE) {
                finish(command, false);
                continue;
            }
        }
        // A claim needs the server's time now; the change's event carries it.
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, m_stamp, XCB_ATOM_INTEGER, 32, 0, nullptr);
        // Each zero-length append brings one property event, in the order of the requests, so the
        // queue's front always belongs to the next stamp. Pushing after the request is sent is
        // fine, since events are handled on this same thread, later in the loop.
        m_awaitingStamp.push_back(command);
    }
}

// Wakes every waiter, since several callers can share the condition variable; each checks its own
// command's `done`.
void X11SelectionOwner::finish(const std::shared_ptr<Command>& command, bool ok)
{
    {
        const std::lock_guard lock(m_lock);
        command->done = true;
        command->ok = ok;
    }
    m_finished.notify_all();
}

// Null for a selection other than the two served here: `serve` then refuses the request and
// `stamped` fails the claim.
X11SelectionOwner::Held* X11SelectionOwner::heldFor(xcb_atom_t selection)
{
    if (selection == m_clipboard)
        return &m_clipboardHeld;
    if (selection == XCB_ATOM_PRIMARY)
        return &m_primaryHeld;
    return nullptr;
}

void X11SelectionOwner::take(xcb_generic_event_t* e)
{
    // The top bit marks events sent by another client, as a manager's SelectionNotify is; without
    // masking it off they would match no case. Errors have type 0 and fall to the default.
    switch (e->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (notify->window == m_window && notify->atom == m_stamp && notify->state == XCB_PROPERTY_NEW_VALUE) {
            stamped(notify->time);
            return;
        }
        if (notify->state != XCB_PROPERTY_DELETE)
            return;
        // The reader took the last piece: the next one goes.
        const auto transfer = std::find_if(m_transfers.begin(), m_transfers.end(),
            [notify](const Transfer& t) { return t.requestor == notify->window && t.property == notify->atom; });
        if (transfer == m_transfers.end())
            return;
        // The limit is per piece, not for the whole transfer: a slow reader keeps its transfer as
        // long as it goes on taking pieces.
        transfer->until = OwnerClock::now() + transferStallLimit;
        if (transfer->sent < transfer->bytes->size()) {
            sendPiece(*transfer);
            return;
        }
        // All of it went: an empty piece ends the transfer.
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property, transfer->type,
            transfer->format, 0, nullptr);
        // Copied out because `endTransfers` erases this very element while it is still calling the
        // predicate on others.
        const xcb_window_t requestor = transfer->requestor;
        const xcb_atom_t property = transfer->property;
        endTransfers(
            [requestor, property](const Transfer& t) { return t.requestor == requestor && t.property == property; });
        return;
    }
    case XCB_SELECTION_REQUEST:
        serve(*reinterpret_cast<const xcb_selection_request_event_t*>(e));
        return;
    case XCB_SELECTION_CLEAR: {
        // Another program took it (or we gave it up): ours is no longer asked for.
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(e);
        // A clear can be read after we have claimed again. Held since 1000 and cleared at 1500,
        // the contents are dropped; claimed anew at 2000 before that clear is read, they stay,
        // because the newer claim is not the one that was lost.
        Held* held = heldFor(clear->selection);
        if (clear->owner == m_window && held && !ownerTimeIsLater(held->at, clear->time))
            *held = {};
        return;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        // The manager's answer ends the hand-over; a property of None means it refused.
        if (m_handOver && notify->requestor == m_window && notify->selection == m_manager)
            finish(std::exchange(m_handOver, {}), notify->property != XCB_NONE);
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window;
        endTransfers([gone](const Transfer& t) { return t.requestor == gone; });
        return;
    }
    default:
        // Errors too: a reader's window that went away meanwhile, say.
        return;
    }
}

void X11SelectionOwner::stamped(xcb_timestamp_t at)
{
    if (m_awaitingStamp.empty())
        return;
    // Stamps and commands pair up first in, first out.
    const std::shared_ptr<Command> command = m_awaitingStamp.front();
    m_awaitingStamp.pop_front();
    if (command->kind == Command::Kind::handOver) {
        // No list of targets: the manager keeps every one.
        xcb_delete_property(m_c, m_window, m_saveProperty);
        xcb_convert_selection(m_c, m_window, m_manager, m_saveTargets, m_saveProperty, at);
        // The answer is not waited for here: the manager reads our formats before it replies, and
        // those requests need this thread back in its loop.
        m_handOver = command;
        return;
    }
    const xcb_window_t owner = command->offer ? m_window : XCB_NONE;
    xcb_set_selection_owner(m_c, owner, command->selection, at);
    // Taking a selection returns no result, so the server is asked who owns it now. A give-up
    // succeeds when the answer is None, matching `owner` above.
    XcbReply<xcb_get_selection_owner_reply_t> now(
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, command->selection), nullptr));
    Held* held = heldFor(command->selection);
    const bool ok = held && now && now->owner == owner;
    if (ok) {
        // Transfers under way keep the contents they were asked for.
        const std::lock_guard lock(m_lock);
        *held = { command->offer, at, ++m_claims };
        // Written under the lock for `claim`, which reads it after `run` returns. A give-up gets a
        // number too.
        command->claim = { held->claim, at };
    }
    finish(command, ok);
}

// The answer's property is filled in only when the conversion worked. Stale requests are refused
// without being noted, so they never count as a read of our contents.
void X11SelectionOwner::serve(const xcb_selection_request_event_t& request)
{
    if (request.requestor == XCB_NONE)
        return;
    xcb_selection_notify_event_t notify = selectionNotifyFor(request);
    std::vector<Served> served;
    const Held* held = heldFor(request.selection);
    // A request made before our claim asked for what someone else held then.
    const bool current = held && held->offer && request.owner == m_window && request.target != XCB_NONE
        && (request.time == XCB_CURRENT_TIME || !ownerTimeIsLater(held->at, request.time));
    if (current && request.target == m_multiple) {
        if (request.property != XCB_NONE && convertMultiple(request, *held, served))
            notify.property = request.property;
    } else if (current) {
        // A reader that names no property is an old one: the target's name is its property.
        const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        if (convert(request, *held, request.target, property, served))
            notify.property = property;
    }
    // Sent after the data on the same connection, and the server handles requests in order: when
    // the reader gets the event, its property is already written.
    xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(m_c);
    // Noted only after the flush, so that whoever `onServed` wakes can rely on the answer having
    // been sent.
    note(std::move(served));
}

// Notes the request before looking at the target, so TARGETS, TIMESTAMP and refusals enter the log
// too. Targets are answered with one property change if the bytes fit, otherwise by an INCR
// transfer that `take` carries on.
bool X11SelectionOwner::convert(const xcb_selection_request_event_t& request, const Held& held, xcb_atom_t target,
    xcb_atom_t property, std::vector<Served>& served)
{
    const Served noted { held.claim, request.requestor & m_clientMask, request.selection, target, true };
    served.push_back(noted);
    const xcb_window_t requestor = request.requestor;
    if (target == m_targets) {
        std::vector<xcb_atom_t> atoms;
        for (const Target& offered : held.offer->targets)
            atoms.push_back(offered.target);
        atoms.insert(atoms.end(), { m_targets, m_multiple, m_timestamp, m_saveTargets });
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
            std::uint32_t(atoms.size()), atoms.data());
        return true;
    }
    if (target == m_timestamp) {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &held.at);
        return true;
    }
    const auto& targets = held.offer->targets;
    const auto found
        = std::find_if(targets.cbegin(), targets.cend(), [target](const Target& t) { return t.target == target; });
    if (found == targets.cend())
        return false;
    // Property lengths are counted in units of the format: 12 bytes at format 32 are 3 units.
    const qsizetype unit = found->format / 8;
    if (found->bytes.size() <= qsizetype(m_maxBytes)) {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, property, found->type, found->format,
            std::uint32_t(found->bytes.size() / unit), found->bytes.constData());
        return true;
    }
    // A reader that asks again while its earlier transfer runs starts over.
    endTransfers(
        [requestor, property](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    // Checked after the reader's own earlier transfer was ended, so a restart does not count
    // against the limit twice.
    if (m_transfers.size() >= transfersAtMost)
        return false;
    // In pieces: each deletion of the property by the reader asks for the next one, and
    // the window's end ends the transfer.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Selected before the INCR property is written, so that its deletion, which asks for the first
    // piece, cannot be missed. It also has to follow the `endTransfers` above, which may have
    // cleared the mask on this window.
    xcb_change_window_attributes(m_c, requestor, XCB_CW_EVENT_MASK, &mask);
    const std::uint32_t size = std::uint32_t(found->bytes.size());
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, property, m_incr, 32, 1, &size);
    // The raw pointer to the bytes stays valid because the transfer shares ownership of the offer:
    // a new claim or a lost selection replaces what is held, not what is being sent.
    m_transfers.push_back({ requestor, property, found->type, found->format, held.offer, &found->bytes, 0,
        OwnerClock::now() + transferStallLimit, noted });
    // A transfer gives two entries in the log: this one, not yet answered, and the copy kept in
    // the transfer, marked answered, which `endTransfers` notes when the transfer is over for
    // whatever reason.
    served.back().answered = false;
    return true;
}

bool X11SelectionOwner::convertMultiple(
    const xcb_selection_request_event_t& request, const Held& held, std::vector<Served>& served)
{
    // The reader's list of (target, property) pairs: outside input, taken as far as it is sound.
    XcbReply<xcb_get_property_reply_t> list(xcb_get_property_reply(m_c,
        xcb_get_property(
            m_c, 0, request.requestor, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0, multiplePairsAtMost * 2),
        nullptr));
    // Bytes left over mean more than 64 pairs; the whole list is then refused rather than answered
    // in part.
    if (!list || list->format != 32 || list->bytes_after != 0
        || (list->type != m_atomPair && list->type != XCB_ATOM_ATOM))
        return false;
    const int count = xcb_get_property_value_length(list.get()) / 4;
    if (count == 0 || count % 2 != 0)
        return false;
    std::vector<xcb_atom_t> pairs(std::size_t(count), XCB_NONE);
    std::memcpy(pairs.data(), xcb_get_property_value(list.get()), pairs.size() * sizeof(xcb_atom_t));
    bool refused = false;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const xcb_atom_t target = pairs[i];
        const xcb_atom_t property = pairs[i + 1];
        // A nested MULTIPLE would lead to recursion, and a pair naming the list's own property
        // would overwrite the list the reader still has to look at.
        const bool sound
            = target != XCB_NONE && target != m_multiple && property != XCB_NONE && property != request.property;
        if (!sound || !convert(request, held, target, property, served)) {
            // With pairs (A, P1) and (B, P2) and only A on offer, the reader gets A's data in P1
            // and finds the list changed to (A, P1), (B, None). The request as a whole still
            // succeeds.
            pairs[i + 1] = XCB_NONE;
            refused = true;
        }
    }
    // A refused pair's property becomes None in the list.
    if (refused)
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, list->type, 32,
            std::uint32_t(pairs.size()), pairs.data());
    return true;
}

void X11SelectionOwner::sendPiece(Transfer& transfer)
{
    const qsizetype unit = transfer.format / 8;
    // The limit is a multiple of 4, so no piece splits a 16- or 32-bit unit. With a limit of
    // 262116, 600000 bytes go as 262116, 262116 and 75768, followed by the empty piece that `take`
    // sends.
    const qsizetype length = std::min<qsizetype>(transfer.bytes->size() - transfer.sent, m_maxBytes);
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.type,
        transfer.format, std::uint32_t(length / unit), transfer.bytes->constData() + transfer.sent);
    transfer.sent += length;
}

// Drops the transfers that match and notes each one as over. Used for finished, stalled and
// restarted transfers and for windows that are gone.
void X11SelectionOwner::endTransfers(const std::function<bool(const Transfer&)>& which)
{
    std::vector<Served> ended;
    std::vector<xcb_window_t> requestors;
    for (auto transfer = m_transfers.begin(); transfer != m_transfers.end();) {
        if (!which(*transfer)) {
            ++transfer;
            continue;
        }
        ended.push_back(transfer->served);
        requestors.push_back(transfer->requestor);
        transfer = m_transfers.erase(transfer);
    }
    for (const xcb_window_t requestor : requestors) {
        // The event mask is one per window, not per transfer: clearing it while another transfer
        // to the same window runs would cut that one off from its deletions.
        const bool more = std::any_of(m_transfers.cbegin(), m_transfers.cend(),
            [requestor](const Transfer& t) { return t.requestor == requestor; });
        if (!more) {
            const std::uint32_t none = 0;
            xcb_change_window_attributes(m_c, requestor, XCB_CW_EVENT_MASK, &none);
        }
    }
    if (ended.empty())
        return;
    xcb_flush(m_c);
    note(std::move(ended));
}

void X11SelectionOwner::note(std::vector<Served> served)
{
    if (served.empty())
        return;
    {
        const std::lock_guard lock(m_lock);
        for (Served& one : served)
            m_served.push_back(one);
        // The oldest entries go first, so the log stays bounded even if nobody reads it.
        while (m_served.size() > servedKept)
            m_served.pop_front();
    }
    // Called with the lock released, so that the callback may call `served`, which takes it. It
    // runs on the owner's thread and holds up other readers until it returns.
    if (m_onServed)
        m_onServed();
}

} // namespace quorvik
