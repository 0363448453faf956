#pragma once

#include <QString>

#include <optional>

namespace quorvik::AssistantTranscriptSelector {

// The question to ask: the first candidate that is not blank, trimmed, in order of
// preference (cleaned live, raw live, on-device); nothing when all are blank.
std::optional<QString> select(const std::optional<QString>& cleanedLive, const std::optional<QString>& rawLive,
    const std::optional<QString>& onDevice);

} // namespace quorvik::AssistantTranscriptSelector
