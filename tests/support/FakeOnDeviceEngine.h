#pragma once

#include "OnDevice/OnDeviceDictationCapturing.h"
#include "OnDevice/OnDeviceModelStatus.h"

#include <QCoroSignal>
#include <QObject>

#include <optional>

namespace quorvik::test {

// An on-device engine capture that does what the test scripts: its start succeeds or
// fails, its finish waits for `release()` when `holdFinish` is set, and it records each
// call. The callbacks it was started with stay reachable, so the test plays the engine.
class FakeOnDeviceEngine : public QObject, public OnDeviceDictationCapturing {
    Q_OBJECT
public:
    explicit FakeOnDeviceEngine(QString label = QStringLiteral("Parakeet"))
        : m_label(std::move(label))
    {
    }

    std::optional<OnDeviceEngineError> startError;
    OnDeviceStopResult stopResult { ParakeetStopResult {} };
    bool holdFinish = false;
    // Reported through the callbacks while starting, before the start's outcome.
    std::optional<float> levelDuringStart;
    bool speechDuringStart = false;
    int starts = 0;
    int finishes = 0;
    int cancels = 0;
    Callbacks callbacks;
    std::shared_ptr<MicCaptureSession> session;

    QString engineLabel() const override { return m_label; }
    QCoro::Task<tl::expected<void, OnDeviceEngineError>> start(
        std::shared_ptr<MicCaptureSession> s, Callbacks c) override
    {
        ++starts;
        session = std::move(s);
        callbacks = std::move(c);
        if (levelDuringStart)
            callbacks.onLevel(*levelDuringStart);
        if (speechDuringStart)
            callbacks.onSpeech();
        if (startError) {
            const OnDeviceEngineError error = *startError;
            co_return tl::unexpected(error);
        }
        co_return tl::expected<void, OnDeviceEngineError> {};
    }
    QCoro::Task<OnDeviceStopResult> finishOnDevice() override
    {
        ++finishes;
        if (holdFinish)
            co_await qCoro(this, &FakeOnDeviceEngine::released);
        const OnDeviceStopResult result = stopResult;
        co_return result;
    }
    QCoro::Task<> cancel() override
    {
        ++cancels;
        co_return;
    }

    void release() { emit released(); }

signals:
    void released();

private:
    QString m_label;
};

// A model whose readiness the test sets.
class FakeAppleSpeechModel : public AppleSpeechModelStatus {
    Q_OBJECT
public:
    bool ready = false;
    std::optional<QString> resolvedLocale;
    bool isReady() const override { return ready; }
    std::optional<QString> locale() const override { return resolvedLocale; }
    void set(bool r)
    {
        ready = r;
        emit stateChanged();
    }
};

class FakeParakeetModel : public ParakeetModelStatus {
    Q_OBJECT
public:
    bool ready = false;
    bool transcriber = false;
    bool isReady() const override { return ready; }
    bool hasTranscriber() const override { return transcriber; }
    void set(bool r, bool t)
    {
        ready = r;
        transcriber = t;
        emit stateChanged();
    }
};

} // namespace quorvik::test
