#pragma once

#include "Paste/AccessibilityReader.h"
#include "Paste/EditableFocus.h"
#include "Paste/PasteAppIdentity.h"
#include "Utilities/ContinuousClock.h"

#include <optional>

namespace quorvik {

// The focused field just before a dictation paste. `element` is held for the paste
// verification after it.
struct PasteFocusSnapshot {
    EditableFocus focus = EditableFocus::unknown;
    std::optional<QString> role;
    std::optional<qint64> characterCount;
    std::optional<qint64> selectedLength;
    AccessibilityReader::Element element;
    std::optional<PasteAppIdentity> targetApp;
    // When the focus was read, where that was before the snapshot was asked for.
    std::optional<ContinuousInstant> readAt;
};

} // namespace quorvik
