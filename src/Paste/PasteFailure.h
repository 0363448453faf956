#pragma once

#include <QString>

namespace quorvik {

// Why a paste's keystroke was not posted. No user-facing text: the step that finds it
// logs its own line, and reports carry `reportReason()`.
struct PasteFailure {
    enum class Kind {
        targetUnavailable, // text: the target's app id, or "frontmost"
        emptyText,
        accessibilityPermissionMissing,
        clipboardWriteFailed,
        clipboardChangedBeforePaste,
        modifierKeysStillHeld,
        deadlineExceeded,
        eventCreationFailed,
        previousPasteNotFound,
    };

    Kind kind = Kind::emptyText;
    QString target; // targetUnavailable only

    static PasteFailure targetUnavailable(QString t) { return { Kind::targetUnavailable, std::move(t) }; }
    static PasteFailure of(Kind k) { return { k, {} }; }

    bool operator==(const PasteFailure& other) const
    {
        return kind == other.kind && (kind != Kind::targetUnavailable || target == other.target);
    }

    QString reportReason() const;
};

} // namespace quorvik
