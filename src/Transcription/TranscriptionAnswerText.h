#pragma once

#include "Logging/Logger.h"
#include "Transcription/CleanupFormatting.h"
#include "Transcription/TranscriptionRequest.h"
#include "Transcription/TranscriptionResponse.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quorvik {

// Which text a batch transcription answer gives: the text an accepted answer delivers,
// and the best text an unusable one still yields. Beside `TranscriptionResponseValidation`,
// which says whether an answer may be delivered at all.
namespace TranscriptionAnswerText {

// An answer to recover a text from: the request it answers, the on-device text to
// fall back on, and the caller's own verdict of TranscriptionResponseValidation::accepts
// on it, when it has one, so that a long transcript is checked once.
struct UnusableAnswer {
    TranscriptionResponse response {};
    TranscriptionRequest request {};
    std::optional<QString> fallbackSpeechText {};
    std::optional<bool> accepted {};
};

// The text to deliver from a batch answer: trimmed, and without the filler words when
// the request left clean-up (which would remove them on the server) off.
QString deliveryText(const TranscriptionResponse& response, const TranscriptionRequest& request);
// The best text an unusable answer still yields: verified when clean-up was asked for
// (a text-only clean-up of the raw transcript through `formatter`), else the plain
// text; or empty. What the recovery tried goes to `log`.
QCoro::Task<QString> recoverableSpeechText(UnusableAnswer answer, CleanupFormatting& formatter, Logger log);

} // namespace TranscriptionAnswerText

} // namespace quorvik
