#include "Linux/X11/X11Pasteboard.h"

#include "Linux/X11/X11ClipboardFetch.h"
#include "Linux/X11/X11SelectionOwner.h"
#include "Linux/X11/XcbHandles.h"

#include "Utilities/ContinuousClock.h"
#include "Utilities/FireAndForget.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <xcb/xfixes.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quorvik {

namespace {

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(ContinuousClock::now().time_since_epoch()).count();
}

bool isProtocolTarget(const QString& format)
{
    static const QStringList targets { QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS") };
    return targets.contains(format);
}

// Whether X time `a` comes after `b`; the server's clock wraps every 49 days.
bool isLater(xcb_timestamp_t a, xcb_timestamp_t b)
{
    return std::int32_t(a - b) > 0;
}
} // namespace

X11Pasteboard::X11Pasteboard(QByteArray displayName, Sleep sleep, QObject* parent)
    : QObject(parent)
    , m_sleep(std::move(sleep))
    , m_clipboard(QGuiApplication::clipboard())
{
    m_watch = connectToDisplay(displayName);
    if (m_watch) {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_watch, &xcb_xfixes_id);
        std::free(xcb_xfixes_query_version_reply(m_watch, xcb_xfixes_query_version(m_watch, 5, 0), nullptr));
        m_clipboardAtom = internAtom(m_watch, "CLIPBOARD");
        if (ext && ext->present) {
            m_xfixesFirstEvent = ext->first_event;
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_watch)).data->root;
            for (const xcb_atom_t selection : { m_clipboardAtom, xcb_atom_t(XCB_ATOM_PRIMARY) })
                xcb_xfixes_select_selection_input(m_watch, root, selection,
                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            xcb_flush(m_watch);
        }
        m_targetsAtom = internAtom(m_watch, "TARGETS");
        m_timestampAtom = internAtom(m_watch, "TIMESTAMP");
        m_activeWindowAtom = internAtom(m_watch, "_NET_ACTIVE_WINDOW");
        m_probeAtom = internAtom(m_watch, "QUORVIK_CLIPBOARD_FORMATS");
        // Every client's ids share the server's mask; the bits outside it are the client's.
        m_clientMask = ~xcb_get_setup(m_watch)->resource_id_mask;
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
            m_appClient = xcb_get_setup(x11->connection())->resource_id_base & m_clientMask;
        // Its thread tells of each answer; the main thread looks at them when it gets there.
        auto owner = std::make_unique<X11SelectionOwner>(
            displayName, [this] { QMetaObject::invokeMethod(this, &X11Pasteboard::takeServed, Qt::QueuedConnection); });
        if (owner->isConnected())
            m_owner = std::move(owner);
        auto fetch = std::make_unique<X11ClipboardFetch>(displayName);
        if (fetch->isConnected()) {
            m_fetch = std::move(fetch);
            m_fetchQueue = std::make_unique<SerialQueue>(QStringLiteral("com.quorvik.clipboard-fetch"));
        }
        m_watchNotifier = new QSocketNotifier(xcb_get_file_descriptor(m_watch), QSocketNotifier::Read, this);
        connect(m_watchNotifier, &QSocketNotifier::activated, this, &X11Pasteboard::watchReadable);
    }
    if (auto* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

X11Pasteboard::~X11Pasteboard()
{
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // No fetch starts on the way out.
    m_keepReady = false;
    takeWatchEvents();
    if (m_owner && clipboardHolder() == Holder::us)
        (void)m_owner->handOverToManager(managerHandOverLimit);
    // Its thread calls back into this object: it ends first.
    m_owner.reset();
    if (m_fetch)
        m_fetch->interrupt();
    m_fetchQueue.reset();
    m_fetch.reset();
    delete m_watchNotifier;
    if (m_watch)
        xcb_disconnect(m_watch);
}

std::int64_t X11Pasteboard::changeCount()
{
    takeWatchEvents();
    return m_changes;
}

void X11Pasteboard::takeWatchEvents()
{
    if (!m_watch)
        return;
    // A round trip: every owner change the server made before it has reached us.
    std::free(xcb_get_input_focus_reply(m_watch, xcb_get_input_focus(m_watch), nullptr));
    watchReadable();
}

void X11Pasteboard::takeWatchEvent(xcb_generic_event_t* e)
{
    const std::uint8_t type = e->response_type & 0x7f;
    if (m_xfixesFirstEvent && type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
        const bool clipboard = notify->selection == m_clipboardAtom;
        if (clipboard)
            ++m_changes;
        OwnerChange& change = clipboard ? m_clipboardChange : m_primaryChange;
        // Our own claims are noted as they are made: a change older than the one noted
        // was still on its way then.
        if (!change.seen || !isLater(change.at, notify->selection_timestamp)) {
            change = { true, notify->owner, notify->selection_timestamp };
            // Someone else's now: what we held is asked for no more.
            if (clipboard && (!m_owner || notify->owner != m_owner->window()))
                m_held.clear();
        }
    } else if (type == XCB_SELECTION_NOTIFY
        && reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == m_probeWindow)
        // Also a refusal (no property): the owner is there to answer.
        m_ownerAnswered = true;
    std::free(e);
}

X11Pasteboard::Owner X11Pasteboard::askOwner()
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(m_watch, xcb_get_selection_owner(m_watch, m_clipboardAtom), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return Owner::none;
    if (!m_probeWindow)
        m_probeWindow = createHiddenWindow(m_watch);
    m_ownerAnswered = false;
    xcb_convert_selection(m_watch, m_probeWindow, m_clipboardAtom, m_targetsAtom, m_probeAtom, XCB_CURRENT_TIME);
    xcb_flush(m_watch);
    const std::int64_t until = nowMs() + ownerAnswerLimit.count();
    pollfd fd { xcb_get_file_descriptor(m_watch), POLLIN, 0 };
    while (!m_ownerAnswered && !xcb_connection_has_error(m_watch)) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_watch))
            takeWatchEvent(e);
        const std::int64_t left = until - nowMs();
        if (m_ownerAnswered || left <= 0)
            break;
        ::poll(&fd, 1, int(left));
    }
    if (!m_ownerAnswered)
        return Owner::silent;
    xcb_delete_property(m_watch, m_probeWindow, m_probeAtom);
    xcb_flush(m_watch);
    return Owner::answering;
}

std::optional<QString> X11Pasteboard::string()
{
    takeWatchEvents();
    switch (clipboardHolder()) {
    case Holder::none:
        return std::nullopt;
    case Holder::us:
        return plainText(PasteboardSnapshot { m_held });
    case Holder::qt:
    case Holder::other:
        break;
    }
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

// --- the snapshot ---

void X11Pasteboard::keepSnapshotReady(bool ready)
{
    m_keepReady = ready;
    if (!ready) {
        m_fetched.reset();
        return;
    }
    takeWatchEvents();
    fetchIfStale();
}

void X11Pasteboard::watchReadable()
{
    if (!m_watch)
        return;
    const std::int64_t before = m_changes;
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_watch))
        takeWatchEvent(e);
    // A broken connection's socket stays readable: nothing more comes from it.
    if (xcb_connection_has_error(m_watch) && m_watchNotifier)
        m_watchNotifier->setEnabled(false);
    if (m_keepReady && m_changes != before)
        fetchIfStale();
}

X11Pasteboard::Holder X11Pasteboard::clipboardHolder() const
{
    // Qt learns of another program's claim only once it has dispatched it; the watch
    // connection may know sooner.
    if (!m_clipboardChange.seen)
        return m_clipboard->ownsClipboard() ? Holder::qt : Holder::other;
    const xcb_window_t owner = m_clipboardChange.owner;
    if (owner == XCB_NONE)
        return Holder::none;
    if (m_owner && owner == m_owner->window())
        return Holder::us;
    if (m_appClient && (owner & m_clientMask) == m_appClient)
        return Holder::qt;
    return Holder::other;
}

bool X11Pasteboard::ownedHere() const
{
    const Holder holder = clipboardHolder();
    return holder == Holder::us || holder == Holder::qt;
}

void X11Pasteboard::fetchIfStale()
{
    if (!m_fetch || m_fetching || (m_fetched && m_fetched->changes == m_changes))
        return;
    // Ours, or Qt's, is at hand when it is asked for.
    if (ownedHere())
        return;
    ++m_snapshotFetches;
    m_fetching = true;
    fireAndForget(fetchOnWorker(QPointer<X11Pasteboard>(this), m_changes));
}

QCoro::Task<> X11Pasteboard::fetchOnWorker(QPointer<X11Pasteboard> self, std::int64_t changes)
{
    X11ClipboardFetch* fetch = self->m_fetch.get();
    // The queue's thread ends before the fetch goes: the work never outlives it.
    auto fetching = self->m_fetchQueue->run([fetch] { return fetch->fetch(ownerAnswerLimit); });
    std::optional<PasteboardSnapshot> snapshot = co_await fetching;
    if (!self)
        co_return;
    self->m_fetching = false;
    self->m_fetched = Fetched { changes, std::move(snapshot) };
    emit self->snapshotFetched();
    if (!self)
        co_return;
    // The owner changed again meanwhile: that clipboard is the one to have ready.
    if (self->m_keepReady)
        self->fetchIfStale();
}

QCoro::Task<std::optional<PasteboardSnapshot>> X11Pasteboard::snapshot()
{
    const QPointer<X11Pasteboard> self(this);
    // Each round waits for one fetch; an owner that changes faster than it can be
    // fetched is read the blocking way in the end.
    for (int round = 0; round < 4; ++round) {
        // A round trip: every owner change made before now is counted.
        takeWatchEvents();
        if (!m_fetch || ownedHere())
            break;
        if (m_fetched && m_fetched->changes == m_changes) {
            auto fetched = m_fetched->snapshot;
            // Kept only while the next paste may want it again.
            if (!m_keepReady)
                m_fetched.reset();
            co_return fetched;
        }
        fetchIfStale();
        auto ended = qCoro(this, &X11Pasteboard::snapshotFetched);
        co_await ended;
        if (!self)
            co_return std::nullopt;
    }
    co_return snapshotAtHand();
}

std::optional<PasteboardSnapshot> X11Pasteboard::snapshotAtHand()
{
    const Holder holder = clipboardHolder();
    if (holder == Holder::us)
        return m_held.isEmpty() ? PasteboardSnapshot {} : PasteboardSnapshot { m_held };
    // Qt's data is at hand; another owner's only if it answers.
    if (m_watch && holder != Holder::qt) {
        const Owner owner = askOwner();
        if (owner == Owner::none)
            return PasteboardSnapshot {};
        if (owner == Owner::silent)
            return std::nullopt;
    }
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data)
        return PasteboardSnapshot {};
    PasteboardItem item;
    for (const QString& format : data->formats()) {
        // Qt's own decoded form of any image the owner offers: fetching it would fetch
        // and decode the image a second time, and it has no bytes to put back. The
        // selection protocol's own targets are no data of the owner's either.
        if (format == QLatin1String("application/x-qt-image") || isProtocolTarget(format))
            continue;
        QByteArray bytes = data->data(format);
        if (!bytes.isEmpty())
            item.append({ format, std::move(bytes) });
    }
    if (item.isEmpty())
        return PasteboardSnapshot {};
    return PasteboardSnapshot { item };
}

bool X11Pasteboard::claim(xcb_atom_t selection, const PasteboardItem& item)
{
    if (!m_owner)
        return false;
    const auto claim = m_owner->claim(selection, item);
    if (!claim)
        return false;
    const bool clipboard = selection == m_clipboardAtom;
    (clipboard ? m_clipboardClaim : m_primaryClaim) = claim->number;
    if (clipboard) {
        m_held = item;
        // Noted now: the watch connection tells of it a moment later.
        m_clipboardChange = { true, item.isEmpty() ? xcb_window_t(XCB_NONE) : m_owner->window(), claim->at };
    } else {
        m_primaryChange = { true, item.isEmpty() ? xcb_window_t(XCB_NONE) : m_owner->window(), claim->at };
    }
    return true;
}

bool X11Pasteboard::restore(const PasteboardSnapshot& snapshot)
{
    return claim(m_clipboardAtom, snapshot.isEmpty() ? PasteboardItem {} : snapshot.first());
}

bool X11Pasteboard::writeString(const QString& text)
{
    return claim(m_clipboardAtom, PasteboardItem { { QStringLiteral("text/plain"), text.toUtf8() } });
}

bool X11Pasteboard::writePrimarySelection(const QString& text)
{
    return claim(XCB_ATOM_PRIMARY, PasteboardItem { { QStringLiteral("text/plain"), text.toUtf8() } });
}

bool X11Pasteboard::tookInOwnerChanges() const
{
    for (const OwnerChange* change : { &m_clipboardChange, &m_primaryChange }) {
        if (!change->seen)
            continue;
        // Qt's own claim carries its own time, and ours the server's: Qt reads neither.
        if (change->owner != XCB_NONE
            && ((m_appClient && (change->owner & m_clientMask) == m_appClient)
                || (m_owner && change->owner == m_owner->window())))
            continue;
        if (!m_appTimeKnown || isLater(change->at, m_appTime))
            return false;
    }
    return true;
}

QCoro::Task<> X11Pasteboard::catchUp(std::chrono::milliseconds atMost)
{
    if (!m_watch || !m_xfixesFirstEvent)
        co_return;
    takeWatchEvents();
    if (tookInOwnerChanges())
        co_return;
    // Qt reads its events on a thread of its own and dispatches them from the event loop:
    // the filter sees each owner change it dispatches.
    const std::uint64_t wait = ++m_catchUps;
    m_pendingCatchUp = wait;
    fireAndForget(endCatchUpAtTheLatest(QPointer<X11Pasteboard>(this), atMost, wait));
    auto caught = qCoro(this, &X11Pasteboard::caughtUp);
    co_await caught;
}

void X11Pasteboard::finishCatchUp(std::uint64_t wait)
{
    if (m_pendingCatchUp != wait || !tookInOwnerChanges())
        return;
    m_pendingCatchUp = 0;
    emit caughtUp();
}

QCoro::Task<> X11Pasteboard::endCatchUpAtTheLatest(
    QPointer<X11Pasteboard> self, std::chrono::milliseconds after, std::uint64_t wait)
{
    auto nap = QCoro::sleepFor(after);
    co_await nap;
    if (!self || self->m_pendingCatchUp != wait)
        co_return;
    self->m_pendingCatchUp = 0;
    emit self->caughtUp();
}

std::uint32_t X11Pasteboard::focusedClient()
{
    if (!m_watch)
        return 0;
    std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> focus(
        xcb_get_input_focus_reply(m_watch, xcb_get_input_focus(m_watch), nullptr));
    xcb_window_t window = focus ? focus->focus : XCB_NONE;
    // None and PointerRoot name no window: the window manager's active window then.
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT) {
        window = XCB_NONE;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_watch)).data->root;
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> active(xcb_get_property_reply(
            m_watch, xcb_get_property(m_watch, 0, root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (active && active->format == 32 && xcb_get_property_value_length(active.get()) == 4)
            window = *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
    }
    watchReadable();
    return window == XCB_NONE ? 0 : (window & m_clientMask);
}

void X11Pasteboard::markPasted()
{
    // The waits of an earlier paste end: its text is no longer what the clipboard lends.
    endFetchWaits(false);
    m_pasteClient = focusedClient();
    m_pastedClaim = m_clipboardClaim;
    m_pastedPrimaryClaim = m_primaryClaim;
    m_watchingFetch = true;
    m_fetchedSincePaste = false;
    m_answeredSincePaste = false;
    m_fetchTimedOut = false;
    m_pastedAtMs = nowMs();
    // The target may have asked already: the owner answers without waiting for us.
    takeServed();
}

void X11Pasteboard::takeServed()
{
    if (!m_owner || !m_watchingFetch || m_answeredSincePaste || !m_pasteClient)
        return;
    for (const X11SelectionOwner::Served& served : m_owner->served({ m_pastedClaim, m_pastedPrimaryClaim })) {
        // Claim 0 is none; the list of formats and the time are no read of the data.
        if (served.claim == 0 || served.target == m_targetsAtom || served.target == m_timestampAtom)
            continue;
        // A clipboard manager's read, or any other program's, is not the target's.
        if (served.client != m_pasteClient)
            continue;
        m_fetchedSincePaste = true;
        if (served.answered)
            m_answeredSincePaste = true;
    }
    if (m_answeredSincePaste)
        endFetchWaits(false);
}

bool X11Pasteboard::fetchPending()
{
    takeServed();
    return m_watchingFetch && !m_fetchedSincePaste && nowMs() - m_pastedAtMs < pasteFetchLimit.count();
}

namespace {

// Holds a plain pointer: g++ 12 destroys the temporary of a co_await twice.
struct FetchWaitEnd {
    X11Pasteboard::FetchWait* wait;
    bool await_ready() const noexcept { return wait->over; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { wait->waiting = waiting; }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<> X11Pasteboard::waitUntilFetched(std::chrono::milliseconds atMost)
{
    takeServed();
    if (!m_watchingFetch || m_answeredSincePaste)
        co_return;
    // Whichever comes first: the answer to the target's request, or the latest moment.
    // Other waits may run beside this one, each to its own latest moment.
    const std::chrono::milliseconds left(std::max<std::int64_t>(0, m_pastedAtMs + atMost.count() - nowMs()));
    const QPointer<X11Pasteboard> self(this);
    const auto wait = std::make_shared<FetchWait>();
    wait->id = ++m_fetchWaitsBegun;
    m_fetchWaits.push_back(wait);
    fireAndForget(endAtTheLatest(self, m_sleep, left, wait->id));
    auto ended = FetchWaitEnd { wait.get() };
    co_await ended;
    if (self && wait->reached && !m_fetchTimedOut) {
        m_fetchTimedOut = true;
        ++m_fetchTimeouts;
    }
}

void X11Pasteboard::endFetchWait(const std::shared_ptr<FetchWait>& wait, bool reached)
{
    if (wait->over)
        return;
    wait->over = true;
    wait->reached = reached;
    std::erase(m_fetchWaits, wait);
    if (const std::coroutine_handle<> waiting = std::exchange(wait->waiting, {}))
        waiting.resume();
}

void X11Pasteboard::endFetchWaits(bool reached)
{
    const auto waits = std::exchange(m_fetchWaits, {});
    for (const auto& wait : waits)
        endFetchWait(wait, reached);
}

QCoro::Task<> X11Pasteboard::endAtTheLatest(
    QPointer<X11Pasteboard> self, Sleep sleep, std::chrono::milliseconds after, std::uint64_t wait)
{
    auto nap = sleep(after);
    co_await nap;
    if (!self)
        co_return;
    // Only a wait still under way: one that ended before is gone from the list.
    const auto& waits = self->m_fetchWaits;
    const auto found
        = std::find_if(waits.cbegin(), waits.cend(), [wait](const auto& under) { return under->id == wait; });
    if (found != waits.cend()) {
        const std::shared_ptr<FetchWait> ending = *found;
        self->endFetchWait(ending, true);
    }
}

bool X11Pasteboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* e = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = e->response_type & 0x7f;
    if (m_xfixesFirstEvent && type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const xcb_timestamp_t at = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e)->timestamp;
        if (!m_appTimeKnown || isLater(at, m_appTime))
            m_appTime = at;
        m_appTimeKnown = true;
        // Qt takes the event's time in once this filter has returned.
        if (const std::uint64_t wait = m_pendingCatchUp)
            QTimer::singleShot(0, this, [this, wait] { finishCatchUp(wait); });
        return false;
    }
    return false;
}

} // namespace quorvik
