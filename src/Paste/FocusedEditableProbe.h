#pragma once

#include "Paste/AccessibilityReader.h"
#include "Paste/EditableFocus.h"
#include "Paste/PasteFocusSnapshot.h"
#include "Platform/Workspace.h"

#include <chrono>
#include <optional>

namespace quorvik {

// Decides whether the keyboard focus of an application can take text. It stops
// reading as soon as the evidence decides, and gives every message a short time-out:
// it runs on the main thread just before a paste.
namespace FocusedEditableProbe {

inline constexpr std::chrono::milliseconds messageTimeout { 20 };

struct Inspection {
    EditableFocus focus = EditableFocus::unknown;
    AccessibilityReader::Element element;
    std::optional<QString> role;
    std::optional<qint64> characterCount;
    std::optional<qint64> selectedLength;
};

// With `readsFieldMetrics` off only the focus is filled.
Inspection inspect(AccessibilityReader& reader, qint64 pid, bool readsFieldMetrics);

// What the element's own role and state say: `editable`, `notEditable` or `unknown`.
EditableFocus evidence(
    AccessibilityReader& reader, const AccessibilityReader::Element& element, const std::optional<QString>& role);

// The snapshot of the frontmost application's focus taken before a dictation paste.
// Without an accessibility bus (`reader` null or unavailable) the focus is `unknown`
// and only the application is filled.
PasteFocusSnapshot snapshot(Workspace& workspace, AccessibilityReader* reader);
// The same of an application the caller has just read as the frontmost.
PasteFocusSnapshot snapshot(const std::optional<Workspace::FrontmostApplication>& front, AccessibilityReader* reader);

} // namespace FocusedEditableProbe

} // namespace quorvik
