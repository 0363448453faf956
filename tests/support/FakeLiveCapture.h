#pragma once

#include "Dictation/LiveCapturing.h"

#include <QCoroSignal>
#include <QList>
#include <QObject>

#include <optional>

namespace quorvik::test {

// A live capture that does what the test scripts: its start succeeds or fails, its
// finish hands back `result` (after `release()` when `holdFinish` is set), and every
// call is recorded. The callbacks it was started with stay reachable.
class FakeLiveCapture : public QObject, public LiveCapturing {
    Q_OBJECT
public:
    std::optional<LiveTranscriptionError> startError;
    LiveCaptureResult result = LiveCaptureResult::empty(DictationProcessingPolicy::raw());
    bool holdFinish = false;
    int starts = 0;
    int cancels = 0;
    QList<qint64> finishTimeouts;
    Callbacks callbacks;
    DictationProcessingPolicy startedPolicy;
    std::optional<QString> startedBundleID;
    std::optional<QUuid> startedRecordingID;
    std::shared_ptr<LiveTranscriptionClient> preparedClient;

    QCoro::Task<tl::expected<void, LiveTranscriptionError>> start(std::shared_ptr<MicCaptureSession>,
        std::optional<QString> appBundleID, DictationProcessingPolicy policy, std::optional<QUuid> clientRecordingId,
        Callbacks c) override
    {
        ++starts;
        startedBundleID = appBundleID;
        startedPolicy = policy;
        startedRecordingID = clientRecordingId;
        callbacks = std::move(c);
        if (startError) {
            const LiveTranscriptionError error = *startError;
            co_return tl::unexpected(error);
        }
        co_return tl::expected<void, LiveTranscriptionError> {};
    }
    QCoro::Task<LiveCaptureResult> finish(qint64 timeoutMs) override
    {
        finishTimeouts.append(timeoutMs);
        if (holdFinish)
            co_await qCoro(this, &FakeLiveCapture::released);
        const LiveCaptureResult copy = result;
        co_return copy;
    }
    QCoro::Task<> cancel() override
    {
        ++cancels;
        co_return;
    }

    void release() { emit released(); }

signals:
    void released();
};

} // namespace quorvik::test
