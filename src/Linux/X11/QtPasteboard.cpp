#include "Linux/X11/QtPasteboard.h"

#include "Linux/X11/X11ClipboardFetch.h"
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

// Once the target has asked, Qt answers the request right after our filter; the
// restore waits a moment longer so that the answer is out first.
constexpr auto afterRequest = std::chrono::milliseconds(50);
} // namespace

QtPasteboard::QtPasteboard(QByteArray displayName, Sleep sleep, QObject* parent)
    : QObject(parent)
    , m_sleep(std::move(sleep))
    , m_clipboard(QGuiApplication::clipboard())
{
    m_watch = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    if (xcb_connection_has_error(m_watch)) {
        xcb_disconnect(m_watch);
        m_watch = nullptr;
    } else {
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
        auto fetch = std::make_unique<X11ClipboardFetch>(displayName);
        if (fetch->isConnected()) {
            m_fetch = std::move(fetch);
            m_fetchQueue = std::make_unique<SerialQueue>(QStringLiteral("com.quorvik.clipboard-fetch"));
        }
        m_watchNotifier = new QSocketNotifier(xcb_get_file_descriptor(m_watch), QSocketNotifier::Read, this);
        connect(m_watchNotifier, &QSocketNotifier::activated, this, &QtPasteboard::watchReadable);
    }
    if (auto* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

QtPasteboard::~QtPasteboard()
{
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (m_fetch)
        m_fetch->interrupt();
    m_fetchQueue.reset();
    m_fetch.reset();
    delete m_watchNotifier;
    if (m_watch)
        xcb_disconnect(m_watch);
}

std::int64_t QtPasteboard::changeCount()
{
    takeWatchEvents();
    return m_changes;
}

void QtPasteboard::takeWatchEvents()
{
    if (!m_watch)
        return;
    // A round trip: every owner change the server made before it has reached us.
    std::free(xcb_get_input_focus_reply(m_watch, xcb_get_input_focus(m_watch), nullptr));
    watchReadable();
}

void QtPasteboard::takeWatchEvent(xcb_generic_event_t* e)
{
    const std::uint8_t type = e->response_type & 0x7f;
    if (m_xfixesFirstEvent && type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
        const bool clipboard = notify->selection == m_clipboardAtom;
        if (clipboard)
            ++m_changes;
        OwnerChange& change = clipboard ? m_clipboardChange : m_primaryChange;
        change = { true, notify->owner, notify->selection_timestamp };
    } else if (type == XCB_SELECTION_NOTIFY
        && reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == m_probeWindow)
        // Also a refusal (no property): the owner is there to answer.
        m_ownerAnswered = true;
    std::free(e);
}

QtPasteboard::Owner QtPasteboard::askOwner()
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(m_watch, xcb_get_selection_owner(m_watch, m_clipboardAtom), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return Owner::none;
    if (!m_probeWindow) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_watch)).data;
        m_probeWindow = xcb_generate_id(m_watch);
        xcb_create_window(m_watch, XCB_COPY_FROM_PARENT, m_probeWindow, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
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

std::optional<QString> QtPasteboard::string()
{
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

// --- the snapshot ---

void QtPasteboard::keepSnapshotReady(bool ready)
{
    m_keepReady = ready;
    if (!ready) {
        m_fetched.reset();
        return;
    }
    takeWatchEvents();
    fetchIfStale();
}

void QtPasteboard::watchReadable()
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

bool QtPasteboard::ownedHere() const
{
    // Qt learns of another program's claim only once it has dispatched it; the watch
    // connection may know sooner.
    if (m_clipboardChange.seen)
        return m_appClient && m_clipboardChange.owner != XCB_NONE
            && (m_clipboardChange.owner & m_clientMask) == m_appClient;
    return m_clipboard->ownsClipboard();
}

void QtPasteboard::fetchIfStale()
{
    if (!m_fetch || m_fetching || (m_fetched && m_fetched->changes == m_changes))
        return;
    // Ours is read from Qt when it is asked for.
    if (ownedHere())
        return;
    ++m_snapshotFetches;
    m_fetching = true;
    fireAndForget(fetchOnWorker(QPointer<QtPasteboard>(this), m_changes));
}

QCoro::Task<> QtPasteboard::fetchOnWorker(QPointer<QtPasteboard> self, std::int64_t changes)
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

QCoro::Task<std::optional<PasteboardSnapshot>> QtPasteboard::snapshot()
{
    const QPointer<QtPasteboard> self(this);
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
        auto ended = qCoro(this, &QtPasteboard::snapshotFetched);
        co_await ended;
        if (!self)
            co_return std::nullopt;
    }
    co_return snapshotAtHand();
}

std::optional<PasteboardSnapshot> QtPasteboard::snapshotAtHand()
{
    // Our own data is at hand; another owner's only if it answers.
    if (m_watch && !m_clipboard->ownsClipboard()) {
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

bool QtPasteboard::restore(const PasteboardSnapshot& snapshot)
{
    if (snapshot.isEmpty() || snapshot.first().isEmpty()) {
        m_clipboard->clear(QClipboard::Clipboard);
        return serverOwnerIs(m_clipboardAtom, true);
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.first())
        data->setData(format, bytes);
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    return serverOwnerIs(m_clipboardAtom, false);
}

bool QtPasteboard::writeString(const QString& text)
{
    m_clipboard->setText(text, QClipboard::Clipboard);
    return serverOwnerIs(m_clipboardAtom, false);
}

bool QtPasteboard::writePrimarySelection(const QString& text)
{
    if (!m_clipboard->supportsSelection())
        return false;
    m_clipboard->setText(text, QClipboard::Selection);
    return serverOwnerIs(XCB_ATOM_PRIMARY, false);
}

bool QtPasteboard::serverOwnerIs(xcb_atom_t selection, bool none)
{
    // Qt believes its own claim whether the server took it or not.
    const bool qtSays = selection == m_clipboardAtom ? m_clipboard->ownsClipboard() : m_clipboard->ownsSelection();
    if (!m_watch || !m_appClient)
        return none || qtSays;
    // Qt's claim was a round trip of its own: the server has acted on it by now.
    std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(m_watch, xcb_get_selection_owner(m_watch, selection), nullptr));
    // A reply may bring owner changes along, which the socket no longer tells of.
    watchReadable();
    if (!owner)
        return false;
    if (none)
        return owner->owner == XCB_NONE;
    return owner->owner != XCB_NONE && (owner->owner & m_clientMask) == m_appClient;
}

bool QtPasteboard::tookInOwnerChanges() const
{
    for (const OwnerChange* change : { &m_clipboardChange, &m_primaryChange }) {
        if (!change->seen)
            continue;
        // Qt's own claim carries its own time.
        if (m_appClient && change->owner != XCB_NONE && (change->owner & m_clientMask) == m_appClient)
            continue;
        if (!m_appTimeKnown || isLater(change->at, m_appTime))
            return false;
    }
    return true;
}

QCoro::Task<> QtPasteboard::catchUp(std::chrono::milliseconds atMost)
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
    fireAndForget(endCatchUpAtTheLatest(QPointer<QtPasteboard>(this), atMost, wait));
    auto caught = qCoro(this, &QtPasteboard::caughtUp);
    co_await caught;
}

void QtPasteboard::finishCatchUp(std::uint64_t wait)
{
    if (m_pendingCatchUp != wait || !tookInOwnerChanges())
        return;
    m_pendingCatchUp = 0;
    emit caughtUp();
}

QCoro::Task<> QtPasteboard::endCatchUpAtTheLatest(
    QPointer<QtPasteboard> self, std::chrono::milliseconds after, std::uint64_t wait)
{
    auto nap = QCoro::sleepFor(after);
    co_await nap;
    if (!self || self->m_pendingCatchUp != wait)
        co_return;
    self->m_pendingCatchUp = 0;
    emit self->caughtUp();
}

std::uint32_t QtPasteboard::focusedClient()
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

void QtPasteboard::markPasted()
{
    // The waits of an earlier paste end: its text is no longer what the clipboard lends.
    endFetchWaits(false);
    m_pasteClient = focusedClient();
    m_watchingFetch = true;
    m_fetchedSincePaste = false;
    m_answeredSincePaste = false;
    m_fetchTimedOut = false;
    m_pastedAtMs = nowMs();
}

bool QtPasteboard::fetchPending()
{
    return m_watchingFetch && !m_fetchedSincePaste && nowMs() - m_pastedAtMs < pasteFetchLimit.count();
}

namespace {

// Holds a plain pointer: g++ 12 destroys the temporary of a co_await twice.
struct FetchWaitEnd {
    QtPasteboard::FetchWait* wait;
    bool await_ready() const noexcept { return wait->over; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { wait->waiting = waiting; }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<> QtPasteboard::waitUntilFetched(std::chrono::milliseconds atMost)
{
    if (!m_watchingFetch || m_answeredSincePaste)
        co_return;
    // Whichever comes first: the answer to the target's request, or the latest moment.
    // Other waits may run beside this one, each to its own latest moment.
    const std::chrono::milliseconds left(std::max<std::int64_t>(0, m_pastedAtMs + atMost.count() - nowMs()));
    const QPointer<QtPasteboard> self(this);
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

void QtPasteboard::endFetchWait(const std::shared_ptr<FetchWait>& wait, bool reached)
{
    if (wait->over)
        return;
    wait->over = true;
    wait->reached = reached;
    std::erase(m_fetchWaits, wait);
    if (const std::coroutine_handle<> waiting = std::exchange(wait->waiting, {}))
        waiting.resume();
}

void QtPasteboard::endFetchWaits(bool reached)
{
    const auto waits = std::exchange(m_fetchWaits, {});
    for (const auto& wait : waits)
        endFetchWait(wait, reached);
}

QCoro::Task<> QtPasteboard::endAtTheLatest(
    QPointer<QtPasteboard> self, Sleep sleep, std::chrono::milliseconds after, std::uint64_t wait)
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

bool QtPasteboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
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
    if (type != XCB_SELECTION_REQUEST)
        return false;
    auto* request = reinterpret_cast<xcb_selection_request_event_t*>(e);
    // A terminal that pastes the primary selection asks for that.
    if ((request->selection != m_clipboardAtom && request->selection != XCB_ATOM_PRIMARY)
        || request->target == m_targetsAtom || request->target == m_timestampAtom)
        return false;
    if (!m_watchingFetch || m_fetchedSincePaste)
        return false;
    // A clipboard manager's read, or any other program's, is not the target's.
    if (!m_pasteClient || (request->requestor & m_clientMask) != m_pasteClient)
        return false;
    m_fetchedSincePaste = true;
    // Qt answers the request after this filter; tell the waiters a moment later.
    QTimer::singleShot(afterRequest, this, [this, pastedAt = m_pastedAtMs] {
        if (pastedAt != m_pastedAtMs || !m_fetchedSincePaste)
            return;
        m_answeredSincePaste = true;
        endFetchWaits(false);
    });
    return false;
}

} // namespace quorvik
