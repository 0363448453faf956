#pragma once

#include "Paste/AccessibilityReader.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvik {

// Where a text pasted a moment ago sits in its field, so that it can be selected and
// pasted over. Ranges and lengths are UTF-16 units.
namespace PastedTextReplacement {

using Range = AccessibilityReader::Range;

// Every occurrence in text order, never overlapping.
QList<Range> occurrences(const QString& text, const QString& value);

// `value` is the field's text when readable, `caret` its selection or caret.
std::optional<Range> range(
    const QString& pasted, const std::optional<QString>& value, const std::optional<Range>& caret);

} // namespace PastedTextReplacement

} // namespace quorvik
