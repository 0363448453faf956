#pragma once

#include "Paste/AccessibilityReader.h"

#include <QUrl>

#include <optional>

namespace quorvik {

// The small reads of a focused field made before and after a paste; each gives none on
// any failure.
namespace PasteFieldReader {

// The most elements the web-document walk looks at: the start and 20 ancestors.
inline constexpr int webAreaWalkLimit = 21;

std::optional<qint64> characterCount(AccessibilityReader& reader, const AccessibilityReader::Element& element);
// The selection's length (0 for a bare caret).
std::optional<qint64> selectedLength(AccessibilityReader& reader, const AccessibilityReader::Element& element);
// Both, as the focus snapshot takes them, each none on its own failure.
struct Metrics {
    std::optional<qint64> characterCount;
    std::optional<qint64> selectedLength;
};
Metrics metrics(AccessibilityReader& reader, const AccessibilityReader::Element& element);
// The bus has no subroles: always none, kept so the report's field has one source.
std::optional<QString> subrole(AccessibilityReader& reader, const AccessibilityReader::Element& element);
// The address of the web document the element sits in, from the nearest web
// document among it and its ancestors. A document sits inside its window: the walk
// ends at the first window-like ancestor (a frame, window, dialog or application).
// `elementRole`, when known already, spares the element's own read.
std::optional<QUrl> webAreaURL(AccessibilityReader& reader, const AccessibilityReader::Element& element,
    const std::optional<QString>& elementRole = std::nullopt);

} // namespace PasteFieldReader

} // namespace quorvik
