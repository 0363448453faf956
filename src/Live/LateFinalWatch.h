#pragma once

#include "Live/LiveLateFinal.h"
#include "Live/LiveTaskHandle.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class LiveTranscriptionClient;

// A final that missed the capture's wait may still come: the watch owns the client, waits
// for it at most `timeoutMs` more, and always closes the client when it ends. The handle is
// shared and may be awaited any number of times, or dropped unawaited: dropping it neither
// cancels the watch nor leaks the client.
class LateFinalWatch {
public:
    static constexpr qint64 defaultTimeoutMs = 3000;

    static std::shared_ptr<LateFinalWatch> start(std::shared_ptr<LiveTranscriptionClient> client,
        qint64 expectedAudioBytes, qint64 timeoutMs = defaultTimeoutMs);
    // A watch over any wait for the late final, started at once: what `start` runs on a
    // client, or a stand-in for one. The wait must end by itself (a final or a time-out).
    using Wait = std::function<QCoro::Task<std::optional<LiveLateFinal>>()>;
    static std::shared_ptr<LateFinalWatch> watching(Wait wait);

    // The late final, or nothing; never fails. Resumes on the awaiting thread.
    QCoro::Task<std::optional<LiveLateFinal>> wait() const;
    bool isFinished() const { return m_handle.isFinished(); }

private:
    explicit LateFinalWatch(LiveTaskHandle<std::optional<LiveLateFinal>> handle)
        : m_handle(std::move(handle))
    {
    }

    LiveTaskHandle<std::optional<LiveLateFinal>> m_handle;
};

} // namespace quorvik
