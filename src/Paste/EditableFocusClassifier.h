#pragma once

#include "Paste/AccessibilityReader.h"

#include <QSet>
#include <QString>

#include <optional>

namespace quorvik {

// The role tables and the focused-window rule of the focus classification.
namespace EditableFocusClassifier {

// Roles that take typed text whatever else the element says.
const QSet<QString>& editableRoles();
// Roles that can confidently not take text, whatever else the element says.
const QSet<QString>& confidentlyNonEditableRoles();
// Roles of an ordinary top-level window (a frame, window, dialog or alert).
const QSet<QString>& standardWindowRoles();

enum class FocusedWindowResult { standardWindow, noWindow, unavailable };

// `error` is the failure of reading the focused window (none when it was read), `role`
// the window's role when readable. No window at all is `noWindow`; a window of any
// other kind (a menu, a popup, a tooltip) as well.
FocusedWindowResult focusedWindowResult(std::optional<AccessibilityError> error, const std::optional<QString>& role);

} // namespace EditableFocusClassifier

} // namespace quorvik
