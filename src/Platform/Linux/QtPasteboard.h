#pragma once

#include "Paste/Pasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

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
class QtPasteboard : public QObject, public Pasteboard, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `displayName` empty means $DISPLAY; the application must be connected to the same
    // display.
    explicit QtPasteboard(QByteArray displayName = {}, QObject* parent = nullptr);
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
};

} // namespace quorvik
