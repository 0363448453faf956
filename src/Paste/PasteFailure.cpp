#include "Paste/PasteFailure.h"

namespace quorvik {

QString PasteFailure::reportReason() const
{
    switch (kind) {
    case Kind::targetUnavailable:
        return QStringLiteral("target_unavailable");
    case Kind::emptyText:
        return QStringLiteral("empty_text");
    case Kind::accessibilityPermissionMissing:
        return QStringLiteral("accessibility_permission_missing");
    case Kind::clipboardWriteFailed:
        return QStringLiteral("clipboard_write_failed");
    case Kind::clipboardChangedBeforePaste:
        return QStringLiteral("clipboard_changed_before_paste");
    case Kind::modifierKeysStillHeld:
        return QStringLiteral("modifier_keys_still_held");
    case Kind::deadlineExceeded:
        return QStringLiteral("deadline_exceeded");
    case Kind::eventCreationFailed:
        return QStringLiteral("event_creation_failed");
    case Kind::previousPasteNotFound:
        return QStringLiteral("previous_paste_not_found");
    }
    return {};
}

} // namespace quorvik
