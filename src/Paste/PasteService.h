#pragma once

#include "Hotkeys/ModifierReleaseWait.h"
#include "Logging/Logger.h"
#include "Paste/AccessibilityReader.h"
#include "Paste/KeystrokeSender.h"
#include "Paste/PasteOperationGate.h"
#include "Paste/Pasteboard.h"
#include "Paste/Pasting.h"
#include "Platform/Workspace.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// Puts text into the focused field of the frontmost application the way a user
// would: lends itself the clipboard, places the text, posts the paste keystroke and
// gives the former contents back half a second later, unless someone has used the
// clipboard meanwhile. Every transaction that borrows the clipboard holds the one
// gate. Main thread only.
class PasteService : public QObject, public Pasting {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds restoreDelay { 500 };
    // A target that fetches the clipboard lazily must have read it before the restore.
    static constexpr std::chrono::milliseconds restoreAtTheLatest = pasteFetchLimit;
    static constexpr std::chrono::milliseconds activationPause { 60 };
    static constexpr std::chrono::milliseconds rewriteModifierWait { 1000 };
    static constexpr std::chrono::milliseconds replacementModifierWait { 150 };
    // The copy of a selection is judged by polling the clipboard this often, this long.
    static constexpr std::chrono::milliseconds copyPollInterval { 20 };
    static constexpr std::chrono::milliseconds copyPollLimit { 400 };
    // The longest a read or write waits for the program to take in another program's
    // claim on the clipboard.
    static constexpr std::chrono::milliseconds catchUpLimit { 1000 };
    // How long the focus a snapshot read still chooses the keys of the paste after it.
    static constexpr std::chrono::milliseconds probedFocusLifetime { 1000 };
    // How long a look taken ahead of a paste (`anticipatePaste`) may stand for the
    // snapshot; a slower answer has the focus read when it comes.
    static constexpr std::chrono::milliseconds anticipatedFocusLifetime { 1000 };

    // `accessibilityTrusted`: whether synthetic keystrokes may be posted (an X11
    // session with XTest). `clock` reads and sleeps on the continuous clock.
    PasteService(Pasteboard& pasteboard, KeystrokeSender& keys, Workspace& workspace,
        std::function<bool()> accessibilityTrusted,
        ModifierReleaseWait::Clock clock = ModifierReleaseWait::continuousClock(), QObject* parent = nullptr);
    ~PasteService() override;

    // The focus reader of the snapshots; without one every focus is `unknown`.
    void setAccessibilityReader(AccessibilityReader* reader) { m_reader = reader; }

    QCoro::Task<PasteFocusSnapshot> focusedPasteSnapshot() override;
    // Reads the focus now, for the next snapshot: it stands while the same window of
    // the same process is in front, the reader has heard no focus news and it is at
    // most `anticipatedFocusLifetime` old. Nothing is read where the reader cannot tell
    // of focus changes.
    void anticipatePaste() override;
    QCoro::Task<> targetFetched() override;
    QCoro::Task<PasteOutcome> replacePastedText(QString earlier, QString replacement, bool keepOnClipboard) override;
    // Selects `earlier` in the focused field; true when it is selected now.
    bool selectPreviousPaste(const QString& earlier);

    using Pasting::pasteWithOutcome;
    QCoro::Task<PasteOutcome> pasteWithOutcome(QString text, std::optional<QString> targetAppID, bool keepOnClipboard,
        std::optional<ContinuousInstant> deadline, std::chrono::milliseconds modifierWait) override;
    [[nodiscard]] QCoro::Task<tl::expected<SelectionRewriteTransactionResult, SelectionRewriteProviderError>>
    performSelectionRewrite(RewriteProvider provider) override;

    PasteOperationGate& gate() { return m_gate; }
    bool hasPendingRestore() const { return m_pending.has_value(); }

private:
    struct PendingClipboardRestore {
        QUuid id;
        QString injectedText;
        std::int64_t injectedChangeCount = 0;
        PasteboardSnapshot snapshot;
    };
    class RestoreTask;
    // What the last snapshot read of the focus, for the keys of the transaction after it.
    struct ProbedFocus {
        std::uint64_t windowID = 0;
        std::optional<std::int64_t> processID;
        std::optional<QString> role;
        ContinuousInstant at;
    };

    // A look at the focus ahead of the snapshot, and what it was taken under.
    struct AnticipatedFocus {
        PasteFocusSnapshot snapshot;
        std::uint64_t windowID = 0;
        std::optional<std::int64_t> processID;
        quint64 focusNews = 0;
    };

    bool isBefore(std::optional<ContinuousInstant> deadline) const;
    bool stillStands(const AnticipatedFocus& look, const std::optional<Workspace::FrontmostApplication>& front) const;
    QCoro::Task<PasteOutcome> pasteHoldingGate(QString text, std::optional<QString> targetAppID, bool keepOnClipboard,
        std::optional<ContinuousInstant> deadline, std::chrono::milliseconds modifierWait);
    PasteOutcome typeHoldingGate(
        const QString& text, const std::optional<PasteFailure>& preflight, std::optional<ContinuousInstant> deadline);
    KeystrokeSender::Chord chordForFocus();
    bool holds(std::int64_t changeCount, const QString& text);
    QCoro::Task<> waitForPendingClipboardRestore();
    QCoro::Task<bool> activateIfNeeded(std::optional<QString> target);
    QCoro::Task<bool> waitForModifiersToClear(std::chrono::milliseconds upTo, std::optional<ContinuousInstant> until);
    void scheduleClipboardRestore(QString injectedText, std::int64_t injectedChangeCount, PasteboardSnapshot snapshot);
    // Puts a snapshot back, logging why when it can't (none was taken, or the write failed).
    void restoreSnapshot(const std::optional<PasteboardSnapshot>& snapshot);
    QCoro::Task<> runRestore(std::shared_ptr<RestoreTask> task, QUuid id);
    void restorePendingClipboardIfUnchanged(const QUuid& id);
    void cancelRestoreTask();

    Logger m_log { LogCategory::paste };
    Pasteboard& m_pasteboard;
    KeystrokeSender& m_keys;
    Workspace& m_workspace;
    AccessibilityReader* m_reader = nullptr;
    std::function<bool()> m_trusted;
    ModifierReleaseWait::Clock m_clock;
    PasteOperationGate m_gate;
    std::optional<PendingClipboardRestore> m_pending;
    std::shared_ptr<RestoreTask> m_restoreTask;
    std::optional<ProbedFocus> m_probedFocus;
    std::optional<AnticipatedFocus> m_anticipated;
};

} // namespace quorvik
