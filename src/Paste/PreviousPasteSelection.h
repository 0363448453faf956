#pragma once

#include "Paste/AccessibilityReader.h"

#include <QString>

namespace quorvik {

class Workspace;

// Selects a text pasted a moment ago in the focused field, so that a paste replaces
// it. A password field is never read, so its text is never selected this way.
namespace PreviousPasteSelection {

// The focused element of the frontmost application, with the short time-out set.
AccessibilityReader::Element focusedTextElement(const Workspace& workspace, AccessibilityReader& reader);

// True when `earlier` is now selected (or the field gives no selected text back but
// its value was read); a selection that reads back wrong is undone.
bool select(const Workspace& workspace, AccessibilityReader* reader, const QString& earlier);

} // namespace PreviousPasteSelection

} // namespace quorvik
