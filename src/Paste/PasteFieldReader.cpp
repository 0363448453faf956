/*
 * Reads a few facts about one accessibility element and turns a null element, a failed read or a
 * negative number into none. Counts and selection lengths pass through two shared converters, so a
 * single read and the combined one follow the same rule. The web address comes from a walk up the
 * parents, judged by role at each step.
 */
#include "Paste/PasteFieldReader.h"

#include <QSet>

#include <QList>

namespace quorvik::PasteFieldReader {

namespace {
// A negative count is taken as a failed read; 0 passes through as a real count.
std::optional<qint64> countOf(const AccessibilityReader::Result<qint64>& count)
{
    if (!count || *count < 0)
        return std::nullopt;
    return *count;
}

std::optional<qint64> lengthOf(const AccessibilityReader::Result<AccessibilityReader::Range>& range)
{
    if (!range || range->length < 0)
        return std::nullopt;
    return range->length;
}
} // namespace

std::optional<qint64> characterCount(AccessibilityReader& reader, const AccessibilityReader::Element& element)
{
    if (!element)
        return std::nullopt;
    return countOf(reader.characterCount(element));
}

std::optional<qint64> selectedLength(AccessibilityReader& reader, const AccessibilityReader::Element& element)
{
    if (!element)
        return std::nullopt;
    return lengthOf(reader.selectedRange(element));
}

Metrics metrics(AccessibilityReader& reader, const AccessibilityReader::Element& element)
{
    if (!element)
        return {};
    // One call supplies both numbers, but each is converted alone: a failed selection still leaves
    // the character count.
    const AccessibilityReader::FieldMetrics read = reader.fieldMetrics(element);
    return { countOf(read.characterCount), lengthOf(read.selectedRange) };
}

std::optional<QString> subrole(AccessibilityReader&, const AccessibilityReader::Element&)
{
    return std::nullopt;
}

std::optional<QUrl> webAreaURL(
    AccessibilityReader& reader, const AccessibilityReader::Element& element, const std::optional<QString>& elementRole)
{
    if (!element)
        return std::nullopt;
    static const QSet<QString> windowRoles { QStringLiteral("frame"), QStringLiteral("window"),
        QStringLiteral("dialog"), QStringLiteral("application") };
    QList<AccessibilityReader::Element> visited { element };
    AccessibilityReader::Element current = element;
    for (int examined = 1;; ++examined) {
        // The caller's role describes only the starting element. A role that can't be read doesn't
        // end the walk.
        std::optional<QString> role = examined == 1 ? elementRole : std::nullopt;
        if (!role) {
            if (const auto read = reader.role(current))
                role = *read;
        }
        if (role && windowRoles.contains(*role))
            return std::nullopt;
        if (role && *role == AccessibleRole::documentWeb) {
            const auto url = reader.documentURL(current);
            if (!url || url->isEmpty())
                return std::nullopt;
            const QUrl parsed(*url);
            if (!parsed.isValid())
                return std::nullopt;
            return parsed;
        }
        // Tested after the role: with a limit of 21, the 21st element is still examined, but its
        // parent is not asked for.
        if (examined >= webAreaWalkLimit)
            return std::nullopt;
        const auto parent = reader.parent(current);
        if (!parent || !*parent)
            return std::nullopt;
        // A parent already visited means the chain loops, so the walk ends here instead of
        // circling until the limit.
        for (const auto& seen : std::as_const(visited)) {
            if (reader.sameElement(seen, *parent))
                return std::nullopt;
        }
        visited.append(*parent);
        current = *parent;
    }
}

} // namespace quorvik::PasteFieldReader
