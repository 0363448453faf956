#pragma once

#include "Account/AuthUser.h"
#include "Hotkeys/GlobalHotkeyError.h"
#include "Hotkeys/HotkeyBinding.h"
#include "Pipeline/RecordingPipeline.h"
#include "Stores/ClipboardEntry.h"
#include "Stores/PendingItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvik {

// The tray menu as plain values, derived from the observed services' current state
// and nothing else; TrayMenu rebuilds it on their change signals and copies it into
// the QMenu. A title that carries a hint holds it after a tab ("Title\tHint"): a
// QMenu shows that part in its shortcut column, but no shortcut is bound.
struct TrayMenuModel {
    enum class Action {
        none, // an inactive placeholder
        openWindow, // the main window, on the route it showed last
        toggleRecord,
        rewriteSelection,
        pasteTranscription, // `text` holds what is pasted
        retryPending, // `text` holds the pending item's id
        clearHistory,
        onboarding,
        settings,
        signOut,
        quit,
    };

    struct Entry {
        enum class Kind { item, separator, submenu };
        Kind kind = Kind::item;
        QString title;
        bool enabled = true;
        Action action = Action::none;
        QString text; // pasteTranscription: the entry's whole text
        QString objectName;
        QList<Entry> children; // submenu

        bool operator==(const Entry& other) const;
    };

    struct Inputs {
        std::optional<AuthUser> user;
        QList<ClipboardEntry> history; // newest first
        // Signed in: a token is held (the published user may come later).
        bool signedIn = false;
        RecordingPipeline::PipelineState pipelineState = RecordingPipeline::PipelineState::idle;
        HotkeyBinding recordBinding;
        // Why the record binding is not in force (another program holds it), if so.
        std::optional<GlobalHotkeyError> recordRefusal;
        std::optional<HotkeyBinding> rewriteBinding;
        QList<PendingItem> pending; // as the queue publishes them
    };

    static constexpr qsizetype recentLimit = 20;
    static constexpr qsizetype titleLimit = 60;
    static constexpr qsizetype emailLimit = 30;

    QList<Entry> entries;

    static TrayMenuModel build(const Inputs& inputs);

    static QString statusLabel(RecordingPipeline::PipelineState state, bool signedIn);
    static QString recordButtonLabel(RecordingPipeline::PipelineState state, bool signedIn);
    // The record item's hint: its binding, and why the binding does not work when it
    // was refused, so that the menu does not offer a shortcut that does nothing.
    static QString recordHint(const HotkeyBinding& binding, const std::optional<GlobalHotkeyError>& refusal);

    // The title of a recent transcription: its display text on one line, trimmed, at
    // most 60 user-perceived characters and "…".
    static QString displayText(const ClipboardEntry& entry);
    // At most 30 user-perceived characters: the first 29 and "…".
    static QString truncatedEmail(const QString& email);
    // A title from outside (a transcription, an e-mail address) as a QAction shows it
    // literally: "&" doubled (else a mnemonic), tabs as blanks (else a hint column).
    static QString literalTitle(const QString& text);
};

} // namespace quorvik
