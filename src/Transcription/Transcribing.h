#pragma once

#include "Backend/HttpCancellation.h"
#include "Transcription/TranscriptionError.h"
#include "Transcription/TranscriptionRequest.h"
#include "Transcription/TranscriptionResponse.h"

#include <QCoro/QCoroTask>

#include <tl/expected.hpp>

namespace quorvik {

// How the pipeline uses batch transcription.
class Transcribing {
public:
    virtual ~Transcribing() = default;

    // Returns at once; readies the connection and the token in the background unless
    // a warm-up is already under way.
    virtual void warmUp() = 0;

    // Uploads one recording and returns the server's answer unjudged (see
    // TranscriptionResponseValidation). Cancelling gives TranscriptionError::cancelled,
    // which is never retried.
    [[nodiscard]] virtual QCoro::Task<tl::expected<TranscriptionResponse, TranscriptionError>> transcribe(
        TranscriptionRequest request, HttpCancellation cancellation = {})
        = 0;
};

} // namespace quorvik
