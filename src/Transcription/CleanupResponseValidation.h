#pragma once

#include "Transcription/CleanupRejectionReason.h"
#include "Transcription/CleanupRequest.h"
#include "Transcription/CleanupResponse.h"

#include <QString>

#include <optional>

namespace quorvik {

// Whether cleaned-up text may replace what the user said: the backend's generation
// completed normally, it cleaned up exactly the text that was sent, and the result
// differs from that text within the integrity budgets. Pure; any thread.
namespace CleanupResponseValidation {

// The generated text trimmed, when it passes the integrity check against the
// request's text; nothing otherwise.
std::optional<QString> validatedGeneratedText(const QString& text, const CleanupRequest& request);
bool accepts(const CleanupResponse& response, const CleanupRequest& request);
// The first rule the response fails, or nothing when it is accepted.
std::optional<CleanupRejectionReason> rejectionReason(const CleanupResponse& response, const CleanupRequest& request);

} // namespace CleanupResponseValidation

} // namespace quorvik
