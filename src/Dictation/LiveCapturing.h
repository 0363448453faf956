#pragma once

#include "Audio/MicCaptureError.h"
#include "Live/DictationProcessingPolicy.h"
#include "Live/LiveCaptureResult.h"
#include "Live/LiveTranscriptionError.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class LiveTranscriptionClient;
class MicCaptureSession;
class TokenSource;

// One capture on the live-streaming route, as the recorder drives it: the shape of the
// live capture, so that the recorder is built and tested without it.
class LiveCapturing {
public:
    // Called on the main thread.
    struct Callbacks {
        std::function<void(float)> onLevel;
        std::function<void(const MicCaptureError&)> onFailure;
        std::function<void()> onSpeech;
        std::function<void()> onUsageLimitReached;
    };

    virtual ~LiveCapturing() = default;

    // Fails (startFailed) only when the microphone does not run; a socket that cannot
    // connect ends the capture with its complete recording instead.
    [[nodiscard]] virtual QCoro::Task<tl::expected<void, LiveTranscriptionError>> start(
        std::shared_ptr<MicCaptureSession> session, std::optional<QString> appBundleID,
        DictationProcessingPolicy processingPolicy, std::optional<QUuid> clientRecordingId, Callbacks callbacks)
        = 0;
    virtual QCoro::Task<LiveCaptureResult> finish(qint64 timeoutMs) = 0;
    virtual QCoro::Task<> cancel() = 0;
};

// Builds the live capture of one capture, with the prepared socket when there is one.
using LiveCaptureFactory = std::function<std::shared_ptr<LiveCapturing>(
    const QUrl& endpoint, TokenSource& tokenSource, std::shared_ptr<LiveTranscriptionClient> preparedClient)>;

} // namespace quorvik
