#pragma once

#include "Utilities/JsonDecoding.h"

#include <QJsonObject>
#include <QStringList>

#include <tl/expected.hpp>

namespace quorvik {

// How one capture's text is to be processed later, fixed when the capture starts and
// carried with its audio through streaming, batch transcription, the pending queue and
// retries, so that a capture processed later keeps the settings in force when the user
// spoke.
struct DictationProcessingPolicy {
    bool cleanupRequested = false;
    bool fillerWordsEnabled = false;
    QStringList fillerWords; // as the setting held them, even when removal is off
    QStringList vocabulary; // the dictionary keyterms sent with the requests

    bool operator==(const DictationProcessingPolicy&) const = default;

    // No clean-up, no filler words, no vocabulary: a live capture's policy before it
    // starts and after it is cancelled.
    static DictationProcessingPolicy raw() { return {}; }

    // The four keys "cleanupRequested", "fillerWordsEnabled", "fillerWords" and
    // "vocabulary", each always written.
    QJsonObject toJson() const;
    // All four keys are required; a missing key, a null or a value of another type
    // (a list holding anything but strings too) fails the whole policy.
    [[nodiscard]] static tl::expected<DictationProcessingPolicy, DecodingError> fromJson(const QJsonObject& object);
};

} // namespace quorvik
