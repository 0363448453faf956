/*
 * Both searches walk the list once and stop at the first hit, giving nullopt for an empty list or
 * when no candidate qualifies.
 */
#include "Utilities/FirstNonEmpty.h"

namespace quorvik::FirstNonEmpty {

std::optional<QString> text(const QList<std::optional<QString>>& candidates)
{
    for (const auto& candidate : candidates) {
        if (!candidate)
            continue;
        // Trimming comes before the test, so "  " is passed over and " a " comes back as "a".
        QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

std::optional<QByteArray> data(const QList<std::optional<QByteArray>>& candidates)
{
    for (const auto& candidate : candidates)
        if (candidate && !candidate->isEmpty())
            return candidate;
    return std::nullopt;
}

} // namespace quorvik::FirstNonEmpty
