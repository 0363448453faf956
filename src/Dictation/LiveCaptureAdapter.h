#pragma once

#include "Dictation/LiveCapturing.h"

#include <memory>

namespace quorvik {

class LiveDictationCapture;

// The live capture as the recorder drives it.
class LiveCaptureAdapter final : public LiveCapturing {
public:
    explicit LiveCaptureAdapter(std::shared_ptr<LiveDictationCapture> capture);

    // The recorder's default factory: a live capture for the endpoint and the token
    // source, with the prepared socket when there is one.
    static LiveCaptureFactory factory();

    [[nodiscard]] QCoro::Task<tl::expected<void, LiveTranscriptionError>> start(
        std::shared_ptr<MicCaptureSession> session, std::optional<QString> appBundleID,
        DictationProcessingPolicy processingPolicy, std::optional<QUuid> clientRecordingId,
        Callbacks callbacks) override;
    QCoro::Task<LiveCaptureResult> finish(qint64 timeoutMs) override;
    QCoro::Task<> cancel() override;

private:
    const std::shared_ptr<LiveDictationCapture> m_capture;
};

} // namespace quorvik
