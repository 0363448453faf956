#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvik {

// Every format the clipboard offered with its complete bytes, one list per item (at
// most one item on X11); empty for an empty clipboard.
using PasteboardItem = QList<QPair<QString, QByteArray>>;
using PasteboardSnapshot = QList<PasteboardItem>;

// The plain text a snapshot holds (UTF-8 "text/plain", as the clipboard gives it),
// none when it holds no text.
std::optional<QString> plainText(const PasteboardSnapshot& snapshot);

// The system clipboard as the paste service lends it.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Moves on every change of the clipboard's contents, ours included.
    virtual std::int64_t changeCount() = 0;
    // The plain text now on the clipboard; none when it holds no text.
    virtual std::optional<QString> string() = 0;

    // None when the clipboard's owner did not answer in time (a hung program): there is
    // nothing to give back then, and an empty clipboard must not take its place. Another
    // program's clipboard is fetched without holding up the caller's thread.
    virtual QCoro::Task<std::optional<PasteboardSnapshot>> snapshot() = 0;
    // While on (a capture whose text will be pasted is under way), keeps the snapshot
    // taken: fetched at once, and again whenever the clipboard's owner changes, so that
    // the paste finds it at hand. Off drops it.
    virtual void keepSnapshotReady(bool ready) { (void)ready; }
    // Puts the snapshot back in one write; an empty snapshot leaves the clipboard
    // empty. False when the write did not take.
    [[nodiscard]] virtual bool restore(const PasteboardSnapshot& snapshot) = 0;
    // Replaces the contents with plain text; false when the write did not take.
    [[nodiscard]] virtual bool writeString(const QString& text) = 0;
    // Puts plain text on the primary selection too, which some terminals paste from;
    // false when the write did not take or there is no such selection.
    [[nodiscard]] virtual bool writePrimarySelection(const QString& text) = 0;

    // Resolves once this program has taken in every change of the clipboard's owner made
    // so far, or `atMost` later. X11 orders claims by time: right after another program
    // took the clipboard (a copy), a read stamped with the last event we took in (or a
    // write not stamped with the server's own time) carries an older time than that
    // claim until we have seen the change, and the owner or the display server refuses
    // it. Call it before reading or writing after another program may have taken the
    // clipboard.
    virtual QCoro::Task<> catchUp(std::chrono::milliseconds atMost) = 0;

    // Call when the paste keystroke has been posted. A clipboard whose data the target
    // fetches lazily (X11) must not be restored before the target has read it:
    // `waitUntilFetched` resolves once the data was asked for since then (at once if
    // it already was), or `atMost` after the post.
    // Any number of waits may run at once; each ends on its own `atMost`.
    virtual void markPasted() = 0;
    virtual QCoro::Task<> waitUntilFetched(std::chrono::milliseconds atMost) = 0;
    // Whether the target of the latest paste has yet to ask for the data, within
    // `pasteFetchLimit` of the post. Meanwhile it is waiting for our answer and answers
    // nothing else: a call that waits for it (an accessibility read) would wait out its
    // time-out, and hold up the hand-over by as much.
    virtual bool fetchPending() { return false; }
};

// The longest a paste's target is waited for to fetch the text.
inline constexpr std::chrono::milliseconds pasteFetchLimit { 2000 };

// How long a copy waits for the clipboard to take in other programs' claims.
inline constexpr std::chrono::milliseconds copyCatchUpLimit { 1000 };

// A copy the user asked for (a Copy button, not a paste): catches up with other
// programs' claims first, as a copy right after someone else's would otherwise be
// refused, then writes. True only once the clipboard holds the text. Every copy of
// the program's own goes through here. `pasteboard` must outlive the copy.
[[nodiscard]] QCoro::Task<bool> copyToPasteboard(Pasteboard& pasteboard, QString text);

} // namespace quorvik
