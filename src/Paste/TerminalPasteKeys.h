#pragma once

#include "Paste/KeystrokeSender.h"

#include <QString>

#include <optional>

namespace quorvik {

// The paste keystroke of the terminals that are known by their window's class
// (WM_CLASS), for those that do not tell the accessibility bus they are terminals:
// their Ctrl+V reaches the program running in them as a control character.
namespace TerminalPasteKeys {

// None for a class that is no known terminal.
std::optional<KeystrokeSender::Chord> chordFor(const QString& windowClass);

} // namespace TerminalPasteKeys

} // namespace quorvik
