/*
 * Runs a wait for a late final as a launched task whose result can be awaited through a shared
 * handle. start() wraps a client in watch(), which awaits the final and then closes the client;
 * watching() launches whatever wait it is given.
 */
#include "Live/LateFinalWatch.h"

#include "Live/LiveTranscriptionClient.h"

namespace quorvik {

namespace {
// Takes the client by value: the coroutine's own reference keeps it alive until close() has run.
QCoro::Task<std::optional<LiveLateFinal>> watch(
    std::shared_ptr<LiveTranscriptionClient> client, qint64 expectedAudioBytes, qint64 timeoutMs)
{
    auto waiting = client->awaitLateFinal(expectedAudioBytes, timeoutMs);
    std::optional<LiveLateFinal> late = co_await waiting;
    client->close();
    co_return late;
}
} // namespace

std::shared_ptr<LateFinalWatch> LateFinalWatch::start(
    std::shared_ptr<LiveTranscriptionClient> client, qint64 expectedAudioBytes, qint64 timeoutMs)
{
    return watching([client = std::move(client), expectedAudioBytes, timeoutMs] {
        return watch(client, expectedAudioBytes, timeoutMs);
    });
}

std::shared_ptr<LateFinalWatch> LateFinalWatch::watching(Wait wait)
{
    // The stop token is ignored, so a stop request does not cut the wait short.
    auto handle = LiveTaskHandle<std::optional<LiveLateFinal>>::launch(
        [wait = std::move(wait)](std::stop_token) { return wait(); });
    return std::shared_ptr<LateFinalWatch>(new LateFinalWatch(std::move(handle)));
}

QCoro::Task<std::optional<LiveLateFinal>> LateFinalWatch::wait() const
{
    auto finished = m_handle.finished();
    std::optional<LiveLateFinal> late = co_await finished;
    co_return late;
}

} // namespace quorvik
