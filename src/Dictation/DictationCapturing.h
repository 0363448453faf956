#pragma once

#include "Audio/AudioRecorderError.h"
#include "Audio/AudioRecorderState.h"
#include "Dictation/DictationCapture.h"
#include "Dictation/DictationRoute.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

namespace quorvik {

// The dictation recorder as the pipeline holds it. Main thread only.
class DictationCapturing {
public:
    virtual ~DictationCapturing() = default;

    virtual AudioRecorderState state() const = 0;
    virtual float currentLevel() const = 0;
    virtual bool heardSpeech() const = 0;
    virtual DictationRoute nextDictationRoute() const = 0;

    // Fails with startFailed while a start runs or a capture is not idle, else with the
    // batch recorder's error when every route failed (permissionDenied among them).
    [[nodiscard]] virtual QCoro::Task<tl::expected<void, AudioRecorderError>> start(
        std::optional<QString> appBundleID, std::optional<QUuid> clientRecordingId)
        = 0;
    // The budget bounds only the wait for a live final (6000 ms when none is given).
    virtual QCoro::Task<std::optional<DictationCapture>> stopCapture(std::optional<qint64> liveFinalizeBudgetMs) = 0;
    // Ask's stop: no budget of its own.
    QCoro::Task<std::optional<DictationCapture>> stopCapture() { return stopCapture(std::nullopt); }
    // Ends the capture and delivers nothing.
    virtual QCoro::Task<> cancel() = 0;
    // Readies the microphone and the live connection ahead of the first capture.
    virtual void prewarmMic() = 0;

    // Every route's automatic stop (the 180 s cap, a microphone failure) asks the
    // pipeline to stop through this one callback.
    std::function<void()> onAutoStop;
    // The server refused the running live capture for the usage limit; its capture id.
    std::function<void(std::optional<QUuid>)> onCaptureRefusedForUsageLimit;
    // The audio recorded before a microphone failure ended a capture, handed once, before
    // the stop that returns nothing: never to be pasted on its own, to be kept as pending.
    std::function<void(DictationCapture)> onInterruptedCapture;
};

} // namespace quorvik
