#pragma once

#include "Dictation/DictationCapturing.h"

#include <QCoro/QCoroSignal>
#include <QObject>

#include <deque>

namespace quorvik::test {

// A dictation recorder whose start, stop and cancel the test drives: each call is
// counted, and while its `hold…` flag is set the call waits until the test releases it.
class FakeDictationRecorder : public QObject, public DictationCapturing {
    Q_OBJECT
public:
    AudioRecorderState recorderState;
    // What the next start gives; success when empty.
    std::optional<AudioRecorderError> startError;
    // What each stop returns, in order; nothing once the list is empty.
    std::deque<std::optional<DictationCapture>> captures;

    // What heardSpeech() answers.
    bool speechHeard = false;
    bool holdStart = false;
    bool holdStop = false;
    bool holdCancel = false;

    int starts = 0;
    int stops = 0;
    int cancels = 0;
    int prewarms = 0;
    std::optional<QString> startedFor;
    std::optional<QUuid> startedWithID;
    std::optional<std::optional<qint64>> stopBudget;

    AudioRecorderState state() const override { return recorderState; }
    float currentLevel() const override { return 0; }
    bool heardSpeech() const override { return speechHeard; }
    DictationRoute nextDictationRoute() const override { return DictationRoute::cloud; }

    QCoro::Task<tl::expected<void, AudioRecorderError>> start(
        std::optional<QString> appBundleID, std::optional<QUuid> clientRecordingId) override
    {
        ++starts;
        startedFor = appBundleID;
        startedWithID = clientRecordingId;
        emit startCalled();
        if (holdStart)
            co_await qCoro(this, &FakeDictationRecorder::startReleased);
        if (startError) {
            const AudioRecorderError error = *startError;
            co_return tl::unexpected(error);
        }
        co_return tl::expected<void, AudioRecorderError> {};
    }

    QCoro::Task<std::optional<DictationCapture>> stopCapture(std::optional<qint64> budget) override
    {
        ++stops;
        stopBudget = budget;
        emit stopCalled();
        if (holdStop)
            co_await qCoro(this, &FakeDictationRecorder::stopReleased);
        if (captures.empty())
            co_return std::nullopt;
        std::optional<DictationCapture> capture = std::move(captures.front());
        captures.pop_front();
        co_return capture;
    }

    QCoro::Task<> cancel() override
    {
        ++cancels;
        emit cancelCalled();
        if (holdCancel)
            co_await qCoro(this, &FakeDictationRecorder::cancelReleased);
    }

    void prewarmMic() override { ++prewarms; }

    void releaseStart() { emit startReleased(); }
    void releaseStop() { emit stopReleased(); }
    void releaseCancel() { emit cancelReleased(); }

signals:
    void startCalled();
    void stopCalled();
    void cancelCalled();
    void startReleased();
    void stopReleased();
    void cancelReleased();
};

} // namespace quorvik::test
