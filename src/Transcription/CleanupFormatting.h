#pragma once

#include "Backend/HttpCancellation.h"
#include "Transcription/CleanupError.h"
#include "Transcription/CleanupRequest.h"
#include "Transcription/CleanupResponse.h"

#include <QCoro/QCoroTask>

#include <tl/expected.hpp>

namespace quorvik {

// Every clean-up service: the cloud client, or an on-device one. Main thread only.
class CleanupFormatting {
public:
    virtual ~CleanupFormatting() = default;

    // Returns at once; readies what a clean-up will need. Nothing by default.
    virtual void warmUp() { }

    // A response that passed CleanupResponseValidation, or the failure. Cancelling
    // gives CleanupError::cancelled.
    [[nodiscard]] virtual QCoro::Task<tl::expected<CleanupResponse, CleanupError>> cleanup(
        CleanupRequest request, HttpCancellation cancellation = {})
        = 0;
};

} // namespace quorvik
