#pragma once

#include "Paste/Pasteboard.h"
#include "Utilities/ContinuousSleep.h"
#include "Utilities/SerialQueue.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

class QClipboard;
class QSocketNotifier;

namespace quorvik {

class X11ClipboardFetch;
class X11SelectionOwner;

// The X11 CLIPBOARD and PRIMARY. Ours are served by `X11SelectionOwner`, on a thread
// and X connection of its own, so that a paste's target gets the text at once whatever
// the main thread is doing; a write takes the selection with a fresh server time and
// fails when the server does not name our owner afterwards. A snapshot is every format
// the clipboard's owner offers with its bytes; a restore is one claim of them (or
// leaving the clipboard with no owner, for an empty snapshot). Ours is read from what we
// hold; a copy made in one of our own windows (a text field's Ctrl+C) is Qt's and read
// from Qt. Another owner's is fetched on a thread and connection of its own
// (X11ClipboardFetch), each answer waited for at most `ownerAnswerLimit`: Qt would wait
// up to 5 s for each, on the main thread, and then read a silent owner's clipboard as
// empty. While a snapshot is kept ready, the watch connection's owner changes start a
// new fetch as they come; a snapshot is handed out only when no owner change came
// between the start of its fetch and the hand-over (a round trip of the watch
// connection first), and otherwise fetched again.
//
// The change count counts the changes of the CLIPBOARD's owner (XFixes events on a
// connection of its own); each read is a round trip there, so it includes our own
// writes. X11 hands the data over only when the target asks for it: the owner notes
// every request it answered, and the restore after a paste waits until the answer to a
// data request of the client that had the keyboard focus at the keystroke is out. A
// clipboard manager reads every new clipboard at once, and counting its read would give
// the target the user's previous clipboard. Any read of the target's counts: an
// application that looks at the clipboard right after the keystroke and pastes only
// later is restored too early. The latest moment of that wait is a sleep given to the
// constructor.
//
// Another owner's text (`string`) is read through Qt, which stamps its requests with the
// time of the last X event it has dispatched: right after another program took the
// clipboard that time is older than the claim until Qt has dispatched the owner change,
// and the owner refuses the request. `catchUp` waits for Qt to get there. Our own claims
// need no catching up: their time is the server's own.
//
// At its end, while it owns the CLIPBOARD, it asks a clipboard manager (if one runs) to
// keep a copy, so that the user's last dictation stays on the clipboard once we quit, as
// a Qt program's copy does.
class X11Pasteboard : public QObject, public Pasteboard, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `displayName` empty means $DISPLAY; the application must be connected to the same
    // display. `sleep` waits out the time left to a restore's latest moment.
    // The longest the snapshot waits for the clipboard's owner to list its formats.
    static constexpr std::chrono::milliseconds ownerAnswerLimit { 1000 };
    // The longest the end waits for a clipboard manager to take our clipboard (Qt's own wait).
    static constexpr std::chrono::milliseconds managerHandOverLimit { 5000 };

    explicit X11Pasteboard(QByteArray displayName = {}, Sleep sleep = continuousSleep(), QObject* parent = nullptr);
    ~X11Pasteboard() override;

    std::int64_t changeCount() override;
    std::optional<QString> string() override;
    QCoro::Task<std::optional<PasteboardSnapshot>> snapshot() override;
    void keepSnapshotReady(bool ready) override;
    [[nodiscard]] bool restore(const PasteboardSnapshot& snapshot) override;
    [[nodiscard]] bool writeString(const QString& text) override;
    [[nodiscard]] bool writePrimarySelection(const QString& text) override;
    QCoro::Task<> catchUp(std::chrono::milliseconds atMost) override;
    void markPasted() override;
    QCoro::Task<> waitUntilFetched(std::chrono::milliseconds atMost) override;
    bool fetchPending() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // How many pastes' fetch waits had to wait the longest for a target that never asked.
    int fetchTimeouts() const { return m_fetchTimeouts; }
    // How many fetches of another owner's clipboard have begun.
    int snapshotFetches() const { return m_snapshotFetches; }

signals:
    // The catch-up under way has ended: Qt has dispatched every owner change, or the
    // latest moment came.
    void caughtUp();
    // A fetch of the clipboard has ended.
    void snapshotFetched();

private:
    // Our own clipboard from Qt, or another owner's on this thread, blocking it.
    std::optional<PasteboardSnapshot> snapshotAtHand();
    // Who owns the clipboard, as the latest owner change says.
    enum class Holder { none, us, qt, other };
    Holder clipboardHolder() const;
    // Whether it is ours or Qt's: read from what is held here then, never fetched.
    bool ownedHere() const;
    // Takes `item` (none: leaves it with no owner) as `selection`'s contents.
    bool claim(xcb_atom_t selection, const PasteboardItem& item);
    // Takes in the requests the owner answered for the latest paste's contents.
    void takeServed();
    // Starts a fetch of the clipboard as it is now, unless one is under way, the one
    // fetched last is still current, or the clipboard is our own.
    void fetchIfStale();
    static QCoro::Task<> fetchOnWorker(QPointer<X11Pasteboard> self, std::int64_t changes);
    // Takes in what the watch connection has received, and follows an owner change.
    void watchReadable();
    // Ends the wait numbered `wait` at its latest moment, unless it ended before.
    enum class Owner { none, answering, silent };
    // Whether another program owns the clipboard and lists its formats in time.
    Owner askOwner();
    // Takes one event of the watch connection: counts owner changes, notes the owner's answer.
    void takeWatchEvent(xcb_generic_event_t* event);
    // The client of the window that has the keyboard focus now, 0 for none.
    std::uint32_t focusedClient();
    // Takes in every event the server sent the watch connection before now.
    void takeWatchEvents();
    // Whether Qt has dispatched the latest owner change of both selections.
    bool tookInOwnerChanges() const;
    // Ends the catch-up numbered `wait` if Qt has taken in every owner change by now.
    void finishCatchUp(std::uint64_t wait);
    static QCoro::Task<> endCatchUpAtTheLatest(
        QPointer<X11Pasteboard> self, std::chrono::milliseconds after, std::uint64_t wait);

public:
    // One wait of waitUntilFetched: over once answered, at its latest moment (`reached`)
    // or at the next paste.
    struct FetchWait {
        std::uint64_t id = 0;
        std::coroutine_handle<> waiting;
        bool over = false;
        bool reached = false;
    };

private:
    void endFetchWait(const std::shared_ptr<FetchWait>& wait, bool reached);
    void endFetchWaits(bool reached);
    static QCoro::Task<> endAtTheLatest(
        QPointer<X11Pasteboard> self, Sleep sleep, std::chrono::milliseconds after, std::uint64_t wait);

    Sleep m_sleep;
    QClipboard* m_clipboard = nullptr;
    xcb_connection_t* m_watch = nullptr;
    std::uint8_t m_xfixesFirstEvent = 0;
    std::int64_t m_changes = 0;
    xcb_atom_t m_clipboardAtom = 0;
    xcb_atom_t m_targetsAtom = 0;
    xcb_atom_t m_timestampAtom = 0;
    xcb_atom_t m_probeAtom = 0;
    xcb_window_t m_probeWindow = 0; // where the owner's answers to askOwner() arrive
    bool m_ownerAnswered = false;
    // The X client that had the focus at the paste (a window id's client bits), 0 when
    // none could be told: then no request counts and the wait goes to its latest moment.
    std::uint32_t m_pasteClient = 0;
    std::uint32_t m_clientMask = 0;
    xcb_atom_t m_activeWindowAtom = 0;
    // The claims the latest paste lent (CLIPBOARD, PRIMARY): a request for them is the target's.
    std::uint64_t m_pastedClaim = 0;
    std::uint64_t m_pastedPrimaryClaim = 0;
    bool m_watchingFetch = false;
    bool m_fetchedSincePaste = false; // the target asked
    bool m_answeredSincePaste = false; // and the answer is out
    bool m_fetchTimedOut = false; // a wait for this paste reached its latest moment unanswered
    std::vector<std::shared_ptr<FetchWait>> m_fetchWaits; // the waits under way
    std::uint64_t m_fetchWaitsBegun = 0;
    std::int64_t m_pastedAtMs = 0;
    int m_fetchTimeouts = 0;

    // The latest change of a selection's owner as the watch connection saw it.
    struct OwnerChange {
        bool seen = false;
        xcb_window_t owner = XCB_NONE;
        xcb_timestamp_t at = 0; // the claim's own time
    };
    OwnerChange m_clipboardChange;
    OwnerChange m_primaryChange;
    // The latest time of an owner change Qt has dispatched: its claims carry at least this.
    bool m_appTimeKnown = false;
    xcb_timestamp_t m_appTime = 0;
    std::uint32_t m_appClient = 0; // the client bits of Qt's own windows, 0 when unknown
    std::uint64_t m_catchUps = 0; // the catch-ups begun so far
    std::uint64_t m_pendingCatchUp = 0; // the one under way, 0 for none

    // Ours, as the latest claim of each selection left them.
    std::unique_ptr<X11SelectionOwner> m_owner;
    PasteboardItem m_held;
    std::uint64_t m_clipboardClaim = 0;
    std::uint64_t m_primaryClaim = 0;

    // The fetch of another owner's clipboard. The queue goes first: its thread ends
    // before the fetch it runs.
    std::unique_ptr<X11ClipboardFetch> m_fetch;
    std::unique_ptr<SerialQueue> m_fetchQueue;
    QSocketNotifier* m_watchNotifier = nullptr;
    bool m_keepReady = false;
    bool m_fetching = false;
    int m_snapshotFetches = 0;
    struct Fetched {
        std::int64_t changes = 0; // the owner changes seen when the fetch began
        std::optional<PasteboardSnapshot> snapshot;
    };
    std::optional<Fetched> m_fetched;
};

} // namespace quorvik
