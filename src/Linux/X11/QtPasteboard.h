#pragma once

#include "Paste/Pasteboard.h"
#include "Utilities/ContinuousSleep.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>

class QClipboard;

namespace quorvik {

// The X11 CLIPBOARD through QClipboard. A snapshot is every format the clipboard's
// owner offers with its bytes; a restore is one write of them (or clearing, for an
// empty snapshot); a write failed when we don't own the clipboard afterwards.
//
// The change count counts the changes of the CLIPBOARD's owner (XFixes events on a
// connection of its own); each read is a round trip there, so it includes our own
// writes. X11 hands the data over only when the target asks for it: a native event
// filter on the application's connection notes the target's request after a paste.
// Any read counts: an application that looks at the clipboard right after the
// keystroke and pastes only later is restored too early. The latest moment of that
// wait is a sleep given to the constructor.
class QtPasteboard : public QObject, public Pasteboard, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `displayName` empty means $DISPLAY; the application must be connected to the same
    // display. `sleep` waits out the time left to a restore's latest moment.
    explicit QtPasteboard(QByteArray displayName = {}, Sleep sleep = continuousSleep(), QObject* parent = nullptr);
    ~QtPasteboard() override;

    std::int64_t changeCount() override;
    std::optional<QString> string() override;
    PasteboardSnapshot snapshot() override;
    [[nodiscard]] bool restore(const PasteboardSnapshot& snapshot) override;
    [[nodiscard]] bool writeString(const QString& text) override;
    void markPasted() override;
    QCoro::Task<> waitUntilFetched(std::chrono::milliseconds atMost) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // How many restores had to wait the longest for a target that never asked.
    int fetchTimeouts() const { return m_fetchTimeouts; }

signals:
    void fetched();

private:
    // Ends the wait numbered `wait` at its latest moment, unless it ended before.
    static QCoro::Task<> endAtTheLatest(
        QPointer<QtPasteboard> self, Sleep sleep, std::chrono::milliseconds after, std::uint64_t wait);

    Sleep m_sleep;
    QClipboard* m_clipboard = nullptr;
    xcb_connection_t* m_watch = nullptr;
    std::uint8_t m_xfixesFirstEvent = 0;
    std::int64_t m_changes = 0;
    xcb_atom_t m_clipboardAtom = 0;
    xcb_atom_t m_targetsAtom = 0;
    xcb_atom_t m_timestampAtom = 0;
    bool m_watchingFetch = false;
    bool m_fetchedSincePaste = false;
    std::int64_t m_pastedAtMs = 0;
    int m_fetchTimeouts = 0;
    std::uint64_t m_waits = 0; // the fetch waits begun so far
    std::uint64_t m_pendingWait = 0; // the one under way, 0 for none
    bool m_reachedTheLatest = false;
};

} // namespace quorvik
