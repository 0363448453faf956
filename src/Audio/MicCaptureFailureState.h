#pragma once

#include "Audio/MicCaptureError.h"

#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>

namespace quorvik {

// The first failure of the open capture generation and the owner's failure callback.
// Shared between the main thread, the capture queue and the threads that report
// device and stream trouble; the handler is never called under the lock.
class MicCaptureFailureState {
public:
    using Handler = std::function<void(const MicCaptureError&)>;

    void begin(const QUuid& generation, Handler handler);
    // The handler to call when this is the generation's first failure; otherwise none.
    Handler record(const MicCaptureError& error, const QUuid& generation);
    std::optional<MicCaptureError> end(const QUuid& generation);
    std::optional<MicCaptureError> lastFailure() const;

private:
    mutable std::mutex m_mutex;
    std::optional<QUuid> m_activeGeneration;
    std::optional<MicCaptureError> m_failure;
    Handler m_handler;
};

} // namespace quorvik
