/*
 * Walks the candidates in order and returns the first that still has text after trimming.
 */
#include "Assistant/AssistantTranscriptSelector.h"

namespace quorvik::AssistantTranscriptSelector {

std::optional<QString> select(const std::optional<QString>& cleanedLive, const std::optional<QString>& rawLive,
    const std::optional<QString>& onDevice)
{
    // Pointers avoid copying the strings. With the first absent, the second only spaces and the
    // third " hi ", the result is "hi".
    for (const std::optional<QString>* candidate : { &cleanedLive, &rawLive, &onDevice }) {
        if (!*candidate)
            continue;
        const QString trimmed = (*candidate)->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

} // namespace quorvik::AssistantTranscriptSelector
