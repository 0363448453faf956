#include "Live/LiveFramePump.h"

#include "Live/LiveThreadDispatcher.h"
#include "Live/LiveTranscriptionClient.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>

#include <coroutine>
#include <functional>
#include <optional>

namespace quorvik::LiveFramePump {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps on this thread until `until`; a stop ends the sleep early. The wake comes from
// the thread's own wait (no timer object, no posted event: the pump's pacing wakes a dozen
// times a second while it catches up), a stop's as a queued call on the thread. Whichever
// comes first resumes the pump; the other finds it resumed and does nothing.
struct StoppableSleep {
    Clock::time_point until;
    std::stop_token stop;
    struct State {
        std::coroutine_handle<> awaiting;
        bool resumed = false;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        void resume()
        {
            if (!std::exchange(resumed, true))
                awaiting.resume();
        }
    };
    // Shared with the thread's timed call, which keeps it until it has run; the stop's
    // call only looks in on it.
    std::shared_ptr<State> state {};

    bool await_ready() const noexcept { return stop.stop_requested() || Clock::now() >= until; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        state = std::make_shared<State>();
        state->awaiting = awaiting;
        QPointer<QAbstractEventDispatcher> home = QAbstractEventDispatcher::instance(QThread::currentThread());
        const std::weak_ptr<State> weak = state;
        state->onStop.emplace(stop, std::function<void()>([home, weak] {
            if (home)
                QMetaObject::invokeMethod(
                    home.data(),
                    [weak] {
                        if (const auto sleeping = weak.lock())
                            sleeping->resume();
                    },
                    Qt::QueuedConnection);
        }));
        LiveThreadDispatcher::callOnThisThreadAt(until, [state = state] { state->resume(); });
    }
    void await_resume() noexcept
    {
        if (state)
            state->onStop.reset();
    }
};

// The earliest a send may go so the stream stays at its pace; in the past (the usual case
// for a pump that keeps up with the microphone) the sleep does not suspend at all.
Clock::time_point pacedUntil(qint64 bytesSent, Clock::time_point startedAt)
{
    return startedAt + std::chrono::nanoseconds(PCMStreamPacing::minimumElapsedNanoseconds(bytesSent));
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
    QList<QByteArray> batches; // reused: its room stays from one send to the next
    while (true) {
        // Woken once a batch's worth is queued, not for every frame.
        auto next = queue->next(batcher.missingBytes());
        std::optional<QByteArray> frame = co_await next;
        if (!frame)
            break;
        std::optional<QByteArray> batch = batcher.append(*frame);
        if (!batch)
            continue;
        StoppableSleep sleep { pacedUntil(sent, startedAt), stop };
        co_await sleep;
        if (stop.stop_requested())
            co_return sent;
        // A pump that fell behind sends what is due together: one write, one wake.
        qint64 going = batch->size();
        batches.clear();
        batches.append(std::move(*batch));
        while (std::optional<QByteArray> more = dueBatch(*queue, batcher, sent + going, startedAt)) {
            going += more->size();
            batches.append(std::move(*more));
        }
        // The usual send is out at once: no coroutine of its own, only a wait when the
        // socket holds part of it.
        const LiveTranscriptionClient::AudioSend now = client->sendNowOnQueue(batches, going);
        if (now == LiveTranscriptionClient::AudioSend::draining) {
            auto draining = client->drainedOnQueue(going);
            if (!co_await draining)
                co_return sent;
        } else if (now != LiveTranscriptionClient::AudioSend::sent) {
            co_return sent;
        }
        sent += going;
    }
    std::optional<QByteArray> rest = batcher.finish();
    if (!rest)
        co_return sent;
    StoppableSleep sleep { pacedUntil(sent, startedAt), stop };
    co_await sleep;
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
