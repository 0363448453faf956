#pragma once

#include "OnDevice/OnDeviceEngineError.h"
#include "OnDevice/OnDeviceStopResult.h"

#include <QCoroTask>
#include <QString>

#include <tl/expected.hpp>

#include <functional>
#include <memory>

namespace quorvik {

class MicCaptureSession;

// One capture on an on-device engine, as the dictation recorder drives it. The recorder
// makes one object per capture, starts it once and then either finishes or cancels it
// (a cancel may arrive while the finish still runs); nothing after that. An object
// whose start failed is dropped without a cancel. The recorder tells one capture from
// the next by the object's identity.
class OnDeviceDictationCapturing {
public:
    // All three are called on the main thread.
    struct Callbacks {
        std::function<void(float)> onLevel; // 0 ... 1, OnDeviceCaptureLevel of recent audio
        std::function<void()> onSpeech; // speech recognised (an engine may never say so)
        std::function<void()> onFailure; // the microphone failed during the capture
    };

    virtual ~OnDeviceDictationCapturing() = default;

    // "PocketSphinx" or "Parakeet", for log lines.
    virtual QString engineLabel() const = 0;
    // Starts the recorder's microphone session and the engine on it.
    [[nodiscard]] virtual QCoro::Task<tl::expected<void, OnDeviceEngineError>> start(
        std::shared_ptr<MicCaptureSession> session, Callbacks callbacks)
        = 0;
    // Stops the microphone, finishes recognition within the engine's own bound.
    virtual QCoro::Task<OnDeviceStopResult> finishOnDevice() = 0;
    // Stops and discards everything.
    virtual QCoro::Task<> cancel() = 0;
};

} // namespace quorvik
