#include "Live/LiveFramePump.h"

#include "Live/LiveTranscriptionClient.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <coroutine>

namespace quorvik::LiveFramePump {

namespace {

// Sleeps on this thread; a stop ends the sleep early. Both wake-ups are queued calls on
// the thread's event dispatcher, so the timer never goes inside its own signal.
struct StoppableSleep {
    std::chrono::nanoseconds duration;
    std::stop_token stop;
    struct State {
        std::unique_ptr<QTimer> timer;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return duration.count() <= 0 || stop.stop_requested(); }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QAbstractEventDispatcher* home = QAbstractEventDispatcher::instance(QThread::currentThread());
        auto resumed = std::make_shared<bool>(false);
        auto resume = [awaiting, resumed] {
            if (!std::exchange(*resumed, true))
                awaiting.resume();
        };
        auto& timer = state->timer;
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, home, resume, Qt::QueuedConnection);
        QPointer<QAbstractEventDispatcher> guard(home);
        state->onStop.emplace(stop, std::function<void()>([guard, resume] {
            if (guard)
                QMetaObject::invokeMethod(guard.data(), resume, Qt::QueuedConnection);
        }));
        timer->start(std::chrono::ceil<std::chrono::milliseconds>(duration));
    }
    void await_resume() noexcept
    {
        state->onStop.reset();
        if (state->timer)
            state->timer->stop();
    }
};

// How long a send waits so the stream stays at its pace; zero (the usual case for a pump
// that keeps up with the microphone) needs no suspension at all.
std::chrono::nanoseconds paceBeforeNextSend(qint64 bytesSent, std::chrono::steady_clock::time_point startedAt)
{
    const std::chrono::nanoseconds floor(PCMStreamPacing::minimumElapsedNanoseconds(bytesSent));
    const auto elapsed = std::max(std::chrono::steady_clock::now() - startedAt, std::chrono::steady_clock::duration(0));
    return std::max(floor - std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed), std::chrono::nanoseconds(0));
}

// A batch that is due already once `going` more bytes have gone, out of frames already
// buffered: it can go in the same write. The frames are taken as the queue would hand
// them over, so the batches are the ones waiting for them would have made.
std::optional<QByteArray> dueBatch(
    LiveFrameQueue& queue, PCMFrameBatcher& batcher, qint64 going, std::chrono::steady_clock::time_point startedAt)
{
    const std::chrono::nanoseconds floor(PCMStreamPacing::minimumElapsedNanoseconds(going));
    if (std::chrono::steady_clock::now() - startedAt < floor)
        return std::nullopt;
    while (std::optional<QByteArray> frame = queue.takeBuffered()) {
        if (std::optional<QByteArray> batch = batcher.append(*frame))
            return batch;
    }
    return std::nullopt;
}

QCoro::Task<qint64> pump(std::shared_ptr<LiveFrameQueue> queue, std::shared_ptr<LiveTranscriptionClient> client,
    std::chrono::steady_clock::time_point startedAt, std::stop_token stop)
{
    // A stop while waiting for a frame ends the stream.
    std::stop_callback endOnStop(stop, [queue] { queue->finish(); });
    PCMFrameBatcher batcher;
    qint64 sent = 0;
    while (true) {
        // Woken once a batch's worth is queued, not for every frame.
        auto next = queue->next(batcher.missingBytes());
        std::optional<QByteArray> frame = co_await next;
        if (!frame)
            break;
        std::optional<QByteArray> batch = batcher.append(*frame);
        if (!batch)
            continue;
        if (const auto wait = paceBeforeNextSend(sent, startedAt); wait.count() > 0) {
            StoppableSleep sleep { wait, stop };
            co_await sleep;
        }
        if (stop.stop_requested())
            co_return sent;
        // A pump that fell behind sends what is due together: one write, one wake.
        qint64 going = batch->size();
        QList<QByteArray> batches { std::move(*batch) };
        while (std::optional<QByteArray> more = dueBatch(*queue, batcher, sent + going, startedAt)) {
            going += more->size();
            batches.append(std::move(*more));
        }
        auto sending = client->sendOnQueue(std::move(batches));
        if (!co_await sending)
            co_return sent;
        sent += going;
    }
    std::optional<QByteArray> rest = batcher.finish();
    if (!rest)
        co_return sent;
    if (const auto wait = paceBeforeNextSend(sent, startedAt); wait.count() > 0) {
        StoppableSleep sleep { wait, stop };
        co_await sleep;
    }
    if (stop.stop_requested())
        co_return sent;
    auto sending = client->sendOnQueue(*rest);
    if (!co_await sending)
        co_return sent;
    co_return sent + rest->size();
}

QCoro::Task<> drive(LiveTaskHandle<qint64> handle, std::shared_ptr<LiveFrameQueue> queue,
    std::shared_ptr<LiveTranscriptionClient> client, std::chrono::steady_clock::time_point startedAt)
{
    auto running = pump(std::move(queue), std::move(client), startedAt, handle.stopToken());
    const qint64 sent = co_await running;
    handle.finish(sent);
}

} // namespace

LiveTaskHandle<qint64> launch(std::shared_ptr<LiveFrameQueue> queue, std::shared_ptr<LiveTranscriptionClient> client,
    std::chrono::steady_clock::time_point startedAt)
{
    LiveTaskHandle<qint64> handle;
    SerialQueue& thread = client->queue();
    thread.async([handle, queue = std::move(queue), client = std::move(client), startedAt]() mutable {
        drive(handle, std::move(queue), std::move(client), startedAt);
    });
    return handle;
}

} // namespace quorvik::LiveFramePump
