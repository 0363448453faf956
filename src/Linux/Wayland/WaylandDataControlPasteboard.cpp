/*
 * Reads and writes the clipboard, and writes the primary selection, through the compositor's wlr
 * data-control protocol. Incoming events keep the current offers and a change count; reading asks
 * the current offer for its formats through pipes, and snapshot repeats this when the clipboard
 * changes meanwhile. Writing goes through own, which registers a source whose bytes are handed out
 * later, in onSend, when another program asks. The object therefore has to stay alive, with its
 * events dispatched, for its text to be pasteable. State is changed on the thread that dispatches
 * the connection; the slow pipe work of snapshots and sends runs elsewhere.
 */
#include "Linux/Wayland/WaylandDataControlPasteboard.h"

#include "Linux/Wayland/WaylandConnection.h"
#include "Logging/Logger.h"
#include "Utilities/FireAndForget.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QCoroSignal>
#include <QPointer>

#include <wayland-client.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace quorvik {

namespace {

const Logger& clipboardLog()
{
    static const Logger logger(LogCategory::wayland);
    return logger;
}

// The names a plain text goes by, the UTF-8 one first: toolkits ask for one of these.
const QStringList textFormats { QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain"),
    QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"), QStringLiteral("TEXT") };

// Everything the other end writes into `fd` until it closes it; none when it falls
// silent for `limit` first. Closes the descriptor.
std::optional<QByteArray> readToEnd(int fd, std::chrono::milliseconds limit)
{
    // The limit applies to each silence, not to the whole transfer: with 1000 ms, an owner that
    // writes something every 900 ms is read to its end, however long that takes.
    QByteArray bytes;
    std::optional<QByteArray> result;
    char buffer[65536];
    for (;;) {
        pollfd ready { fd, POLLIN, 0 };
        const int polled = ::poll(&ready, 1, int(limit.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break; // silent too long
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero bytes mean that the writer closed its end, the one way to a result; it may be
        // empty. A read error leaves the result unset, so a broken transfer is not taken for a
        // short one.
        if (n <= 0) {
            if (n == 0)
                result = bytes;
            break;
        }
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return result;
}

// Writes the bytes into the target's descriptor on a thread of its own and closes it, so
// that a slow reader never holds up the main thread. A reader that goes away early ends
// the write with EPIPE, not with the process: SIGPIPE is blocked on that thread.
void writeAndClose(int fd, QByteArray bytes)
{
    // The thread is detached and outlives this call, so it takes the descriptor and its own copy
    // of the bytes, and touches nothing of the pasteboard.
    std::thread([fd, bytes = std::move(bytes)] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // The target may have passed a non-blocking descriptor. A full pipe would then fail with
        // EAGAIN and end the loop below early; in blocking mode the write waits for the reader.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        // One write may take just part of the bytes, so the loop goes on from where it stopped.
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        ::close(fd);
    }).detach();
}

// The same UTF-8 bytes under each of the text names, so a program finds the text by whichever name
// it asks for.
PasteboardItem textItem(const QString& text)
{
    PasteboardItem item;
    const QByteArray utf8 = text.toUtf8();
    for (const QString& format : textFormats)
        item.append({ format, utf8 });
    return item;
}

} // namespace

WaylandDataControlPasteboard::WaylandDataControlPasteboard(const QString& socket, QObject* parent)
    : QObject(parent)
    , m_connection(std::make_unique<WaylandConnection>(socket))
{
    if (!m_connection->isConnected())
        return;
    // Capped at 2, the highest version used here. An offer of 1 gives 1, which rules out writing
    // the primary selection; no offer gives 0.
    m_version = std::min<std::uint32_t>(2, m_connection->versionOf(zwlr_data_control_manager_v1_interface.name));
    m_manager
        = static_cast<zwlr_data_control_manager_v1*>(m_connection->bind(&zwlr_data_control_manager_v1_interface, 2));
    wl_seat* seat = m_connection->seat();
    // Without a manager or a seat there is no device, and own returns false from then on.
    if (!m_manager || !seat) {
        clipboardLog().info("The compositor offers no data-control clipboard");
        return;
    }
    // Static because libwayland keeps the pointer. The order of the functions is that of the
    // protocol's events.
    static const zwlr_data_control_device_v1_listener listener { &onDataOffer, &onSelection, &onFinished,
        &onPrimarySelection };
    m_device = zwlr_data_control_manager_v1_get_data_device(m_manager, seat);
    zwlr_data_control_device_v1_add_listener(m_device, &listener, this);
    // The current selection comes at once.
    m_connection->roundtrip();
    clipboardLog().info(
        "The clipboard goes through the compositor's data-control protocol (version %1)", QString::number(m_version));
}

WaylandDataControlPasteboard::~WaylandDataControlPasteboard()
{
    // Objects made from the manager and the device go before those two. This works on a broken
    // connection as well, because the display stays allocated until m_connection is destroyed.
    for (auto it = m_offers.begin(); it != m_offers.end(); ++it)
        zwlr_data_control_offer_v1_destroy(it.key());
    for (zwlr_data_control_source_v1* source : m_retired)
        zwlr_data_control_source_v1_destroy(source);
    if (m_clipboardSource.source)
        zwlr_data_control_source_v1_destroy(m_clipboardSource.source);
    if (m_primarySource.source)
        zwlr_data_control_source_v1_destroy(m_primarySource.source);
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
    if (m_manager)
        zwlr_data_control_manager_v1_destroy(m_manager);
    // The destroy requests are only buffered until they are flushed.
    m_connection->flush();
}

// --- events of the compositor

void WaylandDataControlPasteboard::onDataOffer(
    void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    auto* self = static_cast<WaylandDataControlPasteboard*>(data);
    static const zwlr_data_control_offer_v1_listener listener { &onOfferMime };
    // An offer arrives first without formats, followed by one event for each format and then by
    // the selection event that gives it its role. The listener is added right here so that those
    // format events are not missed.
    self->m_offers.insert(offer, {});
    zwlr_data_control_offer_v1_add_listener(offer, &listener, self);
}

void WaylandDataControlPasteboard::onOfferMime(void* data, zwlr_data_control_offer_v1* offer, const char* mime)
{
    auto* self = static_cast<WaylandDataControlPasteboard*>(data);
    auto found = self->m_offers.find(offer);
    if (found != self->m_offers.end())
        found->append(QString::fromUtf8(mime));
}

void WaylandDataControlPasteboard::onSelection(
    void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    static_cast<WaylandDataControlPasteboard*>(data)->takeSelection(Selection::clipboard, offer);
}

void WaylandDataControlPasteboard::onPrimarySelection(
    void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    static_cast<WaylandDataControlPasteboard*>(data)->takeSelection(Selection::primary, offer);
}

void WaylandDataControlPasteboard::onFinished(void* data, zwlr_data_control_device_v1*)
{
    auto* self = static_cast<WaylandDataControlPasteboard*>(data);
    clipboardLog().error("The compositor ended the clipboard device (its seat went away)");
    // The device is of no further use. Setting it to null makes own refuse and keeps the
    // destructor from destroying it twice.
    zwlr_data_control_device_v1_destroy(self->m_device);
    self->m_device = nullptr;
}

void WaylandDataControlPasteboard::takeSelection(Selection which, zwlr_data_control_offer_v1* offer)
{
    zwlr_data_control_offer_v1*& current = which == Selection::clipboard ? m_clipboardOffer : m_primaryOffer;
    if (current && current != offer)
        dropOffer(current);
    current = offer;
    if (which == Selection::clipboard) {
        // Counts clipboard changes only, the program's own included, since the compositor reports
        // those too. A change of the primary selection leaves the count and the kept snapshot
        // alone.
        ++m_changeCount;
        refreshKeptSnapshot();
    }
}

void WaylandDataControlPasteboard::dropOffer(zwlr_data_control_offer_v1* offer)
{
    if (offer == m_clipboardOffer || offer == m_primaryOffer)
        return;
    m_offers.remove(offer);
    zwlr_data_control_offer_v1_destroy(offer);
}

// Another program, or a clipboard manager, wants the bytes of one of our sources in one format.
// The descriptor is ours to close, which writeAndClose does.
void WaylandDataControlPasteboard::onSend(
    void* data, zwlr_data_control_source_v1* source, const char* mime, std::int32_t fd)
{
    auto* self = static_cast<WaylandDataControlPasteboard*>(data);
    // A source that is neither the primary nor the current clipboard one, such as a retired one,
    // falls to the clipboard slot and fails the comparison below. It then gets no bytes, just the
    // closing of its pipe.
    const Source& own = source == self->m_primarySource.source ? self->m_primarySource : self->m_clipboardSource;
    QByteArray bytes;
    if (source == own.source) {
        for (const auto& [format, value] : own.formats) {
            if (format == QLatin1String(mime)) {
                bytes = value;
                break;
            }
        }
    }
    writeAndClose(fd, bytes);
    // Only the first request for the clipboard source after markPasted counts. The flag remembers
    // it for a waitUntilFetched that starts later, which would have missed the signal.
    if (source == self->m_clipboardSource.source && self->m_watchingFetch && !self->m_fetchedSincePaste) {
        self->m_fetchedSincePaste = true;
        emit self->fetched();
    }
}

void WaylandDataControlPasteboard::onCancelled(void* data, zwlr_data_control_source_v1* source)
{
    auto* self = static_cast<WaylandDataControlPasteboard*>(data);
    // A source that own has already replaced: its slot holds a newer one, so it is just destroyed.
    if (self->m_retired.removeOne(source)) {
        zwlr_data_control_source_v1_destroy(source);
        return;
    }
    // The current source lost its selection to another program. It is only marked here, which
    // makes ownsClipboard false; the object stays in its slot until own or the destructor deals
    // with it.
    for (Source* own : { &self->m_clipboardSource, &self->m_primarySource }) {
        if (own->source == source)
            own->cancelled = true;
    }
}

// --- reading

std::int64_t WaylandDataControlPasteboard::changeCount()
{
    // Takes in the events that have arrived, so that a change already on the socket is counted.
    m_connection->dispatchPending();
    return m_changeCount;
}

bool WaylandDataControlPasteboard::ownsClipboard() const
{
    return m_clipboardSource.source && !m_clipboardSource.cancelled;
}

std::optional<QString> WaylandDataControlPasteboard::string()
{
    m_connection->dispatchPending();
    // Our own text is answered from memory. Asking for it through a pipe would block: the send
    // request is dispatched on this same thread, which would be waiting in readToEnd.
    if (ownsClipboard()) {
        for (const auto& [format, value] : m_clipboardSource.formats) {
            if (textFormats.contains(format))
                return QString::fromUtf8(value);
        }
        return std::nullopt;
    }
    if (!m_clipboardOffer)
        return std::nullopt;
    const QStringList offered = m_offers.value(m_clipboardOffer);
    // Goes by our order of preference, not the owner's: an owner offering "STRING" and
    // "text/plain" is asked for "text/plain". Only the first match is tried, and if it fails there
    // is no answer.
    for (const QString& format : textFormats) {
        if (!offered.contains(format))
            continue;
        const auto pipes = requestFormats({ format });
        if (pipes.isEmpty())
            return std::nullopt;
        // Blocks the calling thread until the owner has finished or fallen silent for the limit.
        const std::optional<QByteArray> bytes = readToEnd(pipes[0].second, ownerAnswerLimit);
        if (!bytes)
            return std::nullopt;
        return QString::fromUtf8(*bytes);
    }
    return std::nullopt;
}

// Asks the clipboard's owner to write each format into a pipe of its own and returns the read
// ends, in the order asked. The caller has to close them, which readToEnd does. Our copy of the
// write end is closed at once, because while it is open the reader never sees the end.
QList<QPair<QString, int>> WaylandDataControlPasteboard::requestFormats(const QStringList& mimes)
{
    QList<QPair<QString, int>> pipes;
    if (!m_clipboardOffer)
        return pipes;
    for (const QString& mime : mimes) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            break;
        zwlr_data_control_offer_v1_receive(m_clipboardOffer, mime.toUtf8().constData(), ends[1]);
        ::close(ends[1]); // the request carries its own copy
        pipes.append({ mime, ends[0] });
    }
    // The owner learns of the request only once it is sent; without the flush the reader could
    // wait for bytes nobody was asked for.
    m_connection->flush();
    return pipes;
}

QCoro::Task<std::optional<PasteboardSnapshot>> WaylandDataControlPasteboard::snapshot()
{
    m_connection->dispatchPending();
    // The kept snapshot serves only while the change count is the one it was read at. After a
    // change, or when the kept fetch failed, the clipboard is read anew.
    if (m_keepReady && m_kept && m_keptAt == m_changeCount) {
        auto kept = m_kept;
        co_return kept;
    }
    auto fetch = fetchSnapshot();
    auto fetchedSnapshot = co_await fetch;
    co_return fetchedSnapshot;
}

// Three outcomes: a snapshot with one item, an empty snapshot for an empty clipboard, and nothing
// when the owner did not answer or the clipboard changed during all four rounds.
QCoro::Task<std::optional<PasteboardSnapshot>> WaylandDataControlPasteboard::fetchSnapshot()
{
    const QPointer<WaylandDataControlPasteboard> alive(this);
    // An owner that changes while we read gives a mix of two clipboards: read again.
    for (int round = 0; round < 4; ++round) {
        // Compared again after the reading. If it is 7 here and a copy makes it 8 meanwhile, the
        // bytes are thrown away and the next round starts from 8.
        const std::int64_t startedAt = m_changeCount;
        if (ownsClipboard()) {
            PasteboardSnapshot own { m_clipboardSource.formats };
            co_return own;
        }
        if (!m_clipboardOffer)
            co_return PasteboardSnapshot {};
        ++m_snapshotFetches;
        const QList<QPair<QString, int>> pipes = requestFormats(m_offers.value(m_clipboardOffer));
        auto reading = m_reads.run([pipes]() -> std::optional<PasteboardItem> {
            PasteboardItem item;
            bool answered = true;
            for (const auto& [format, fd] : pipes) {
                // After the first format that fails, the rest are only closed, so a dead owner
                // costs one time limit and not one for each format. A snapshot with a format
                // missing is not passed on.
                std::optional<QByteArray> bytes = answered ? readToEnd(fd, ownerAnswerLimit) : std::nullopt;
                if (!answered)
                    ::close(fd);
                if (!bytes)
                    answered = false;
                else
                    item.append({ format, *bytes });
            }
            if (!answered)
                return std::nullopt;
            return item;
        });
        const std::optional<PasteboardItem> item = co_await reading;
        // The pasteboard may have been destroyed during the wait; no member may be touched before
        // this check.
        if (!alive)
            co_return std::nullopt;
        // Changes that came during the reading may still be on the socket; they have to be counted
        // before the comparison.
        m_connection->dispatchPending();
        if (m_changeCount != startedAt)
            continue;
        if (!item) {
            clipboardLog().info("The clipboard's owner did not hand over its formats in time");
            co_return std::nullopt;
        }
        PasteboardSnapshot snapshot;
        if (!item->isEmpty())
            snapshot.append(*item);
        co_return snapshot;
    }
    co_return std::nullopt;
}

// Starts or stops keeping a copy of the clipboard at hand. Either way the old copy is dropped, and
// -1 marks that none is held.
void WaylandDataControlPasteboard::keepSnapshotReady(bool ready)
{
    m_keepReady = ready;
    m_kept.reset();
    m_keptAt = -1;
    if (ready)
        refreshKeptSnapshot();
}

void WaylandDataControlPasteboard::refreshKeptSnapshot()
{
    // One refresh runs at a time. A change during it needs no second one, because the running loop
    // compares the count and fetches again.
    if (!m_keepReady || m_keptFetching)
        return;
    m_keptFetching = true;
    const QPointer<WaylandDataControlPasteboard> self(this);
    // The pointer is a parameter and not a capture: parameters are kept in the coroutine's frame,
    // while captures would be gone with the lambda when this function returns.
    auto refresh = [](QPointer<WaylandDataControlPasteboard> self) -> QCoro::Task<> {
        for (;;) {
            const std::int64_t at = self->m_changeCount;
            auto fetch = self->fetchSnapshot();
            auto fetchedSnapshot = co_await fetch;
            if (!self)
                co_return;
            // Finished when the clipboard held still during the fetch, or when nobody wants the
            // copy any more. Otherwise the result is already outdated and the loop goes round
            // again.
            if (self->m_changeCount == at || !self->m_keepReady) {
                if (self->m_keepReady) {
                    self->m_kept = fetchedSnapshot;
                    self->m_keptAt = at;
                }
                // Cleared on leaving the loop, so that the next clipboard change can start a new
                // refresh.
                self->m_keptFetching = false;
                co_return;
            }
        }
    };
    fireAndForget(refresh(self));
}

// --- writing

bool WaylandDataControlPasteboard::own(Selection which, const PasteboardItem& formats)
{
    if (!m_device || !m_connection->isConnected())
        return false;
    Source& slot = which == Selection::clipboard ? m_clipboardSource : m_primarySource;
    // The old source is retired before the new one is set, so that its cancellation, which arrives
    // during the roundtrip below, finds it in the retired list and does not mark the new slot as
    // cancelled.
    if (slot.source)
        m_retired.append(slot.source);
    slot = {};
    zwlr_data_control_source_v1* source = nullptr;
    if (!formats.isEmpty()) {
        // The formats have to be offered before the source is set as the selection; the protocol
        // allows no additions afterwards.
        static const zwlr_data_control_source_v1_listener listener { &onSend, &onCancelled };
        source = zwlr_data_control_manager_v1_create_data_source(m_manager);
        zwlr_data_control_source_v1_add_listener(source, &listener, this);
        for (const auto& format : formats)
            zwlr_data_control_source_v1_offer(source, format.first.toUtf8().constData());
        slot.source = source;
        slot.formats = formats;
    }
    // A null source clears the selection.
    if (which == Selection::clipboard)
        zwlr_data_control_device_v1_set_selection(m_device, source);
    else
        zwlr_data_control_device_v1_set_primary_selection(m_device, source);
    // The compositor answers with the new selection, or cancels the source at once.
    if (!m_connection->roundtrip())
        return false;
    // `slot` refers to the member itself, so a cancellation dispatched during the roundtrip shows
    // here.
    return !slot.cancelled;
}

bool WaylandDataControlPasteboard::restore(const PasteboardSnapshot& snapshot)
{
    // Snapshots made here hold at most one item, so the first is the whole clipboard. An empty
    // snapshot empties the clipboard again.
    return own(Selection::clipboard, snapshot.isEmpty() ? PasteboardItem {} : snapshot.first());
}

bool WaylandDataControlPasteboard::writeString(const QString& text)
{
    return own(Selection::clipboard, textItem(text));
}

bool WaylandDataControlPasteboard::writePrimarySelection(const QString& text)
{
    // The request for the primary selection exists since version 2 of the protocol; sending it to
    // an older one would be an error that ends the connection.
    if (m_version < 2)
        return false;
    return own(Selection::primary, textItem(text));
}

// Selection events sent before the compositor's answer are dispatched within the roundtrip, so the
// change count is up to date afterwards.
QCoro::Task<> WaylandDataControlPasteboard::catchUp(std::chrono::milliseconds)
{
    // The compositor orders the selection's changes itself; we need only have heard of
    // every one made so far.
    m_connection->roundtrip();
    co_return;
}

// Has to be called before the paste can reach its target, since requests that arrive earlier are
// not noted. It also forgets what an earlier paste left behind.
void WaylandDataControlPasteboard::markPasted()
{
    m_watchingFetch = true;
    m_fetchedSincePaste = false;
}

QCoro::Task<> WaylandDataControlPasteboard::waitUntilFetched(std::chrono::milliseconds atMost)
{
    if (!m_watchingFetch)
        co_return;
    // When the request has already come there is nothing to wait for. Otherwise this waits for the
    // signal or for the time to run out, and the caller is not told which it was.
    if (!m_fetchedSincePaste) {
        auto asked = qCoro(this, &WaylandDataControlPasteboard::fetched, atMost);
        co_await asked;
    }
    // The watch is over after one wait: another one returns at once until markPasted is called
    // again.
    m_watchingFetch = false;
}

} // namespace quorvik
