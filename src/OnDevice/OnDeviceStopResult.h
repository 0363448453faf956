#pragma once

#include "Audio/MicCaptureError.h"
#include "OnDevice/Parakeet/ParakeetStopResult.h"
#include "OnDevice/SystemRecognizer/AppleSpeechStopResult.h"

#include <optional>
#include <variant>

namespace quorvik {

// The end of one on-device capture, one case per engine.
struct OnDeviceStopResult {
    std::variant<AppleSpeechStopResult, ParakeetStopResult> payload;

    const std::optional<MicCaptureError>& captureFailure() const
    {
        return std::visit(
            [](const auto& result) -> const std::optional<MicCaptureError>& { return result.captureFailure; }, payload);
    }
};

} // namespace quorvik
