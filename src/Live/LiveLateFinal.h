#pragma once

#include "Live/LiveValidatedFinal.h"

#include <QString>

#include <optional>

namespace quorvik {

// A validated final that arrived after the capture's final wait, with the server's
// retention instructions as the client held them then.
struct LiveLateFinal {
    LiveValidatedFinal final;
    bool retainRecording = false;
    std::optional<QString> recordingUploadUrl;
    std::optional<QString> recordingObjectKey;

    bool operator==(const LiveLateFinal&) const = default;
};

// Whether a late final can stand in for the batch transcription already running.
namespace LiveLateFinalPolicy {

enum class Recovery {
    verifiedText, // AI clean-up proved, not a raw fallback
    unverifiedText, // text without that proof
    none, // no late final, or an empty text
};

Recovery recovery(const std::optional<LiveLateFinal>& lateFinal);

} // namespace LiveLateFinalPolicy

} // namespace quorvik
