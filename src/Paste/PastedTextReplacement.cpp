#include "Paste/PastedTextReplacement.h"

namespace quorvik::PastedTextReplacement {

QList<Range> occurrences(const QString& text, const QString& value)
{
    QList<Range> found;
    const qint64 end = value.size();
    if (text.isEmpty() || value.isEmpty())
        return found;
    qint64 from = 0;
    while (from < end) {
        const qint64 at = value.indexOf(text, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        found.append(Range { at, text.size() });
        from = at + std::max<qint64>(text.size(), 1);
    }
    return found;
}

std::optional<Range> range(
    const QString& pasted, const std::optional<QString>& value, const std::optional<Range>& caret)
{
    const qint64 length = pasted.size();
    if (length == 0)
        return std::nullopt;
    if (!value) {
        // Only the caret to go by: the text just before it, where a paste leaves it.
        if (caret && caret->length == 0 && caret->location >= length)
            return Range { caret->location - length, length };
        return std::nullopt;
    }
    const QList<Range> hits = occurrences(pasted, *value);
    if (hits.isEmpty())
        return std::nullopt;
    if (caret && caret->length == 0) {
        const qint64 c = caret->location;
        for (const Range& hit : hits) {
            if (hit.location + hit.length == c)
                return hit;
        }
        for (const Range& hit : hits) {
            if (hit.location <= c && c <= hit.location + hit.length)
                return hit;
        }
    }
    if (hits.size() == 1)
        return hits.first();
    return std::nullopt;
}

} // namespace quorvik::PastedTextReplacement
