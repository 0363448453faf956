#pragma once

#include "Audio/AudioCaptureStream.h"
#include "Audio/AudioPCMBuffer.h"
#include "Logging/Logger.h"

#include <functional>
#include <mutex>

namespace quorvik {

// Copies exactly byteCount bytes of captured data into a float destination; false
// when the data does not hold exactly that many bytes.
namespace MicBlockBufferCopy {
bool copy(const QByteArray& data, float* destination, qsizetype byteCount);
}

// The gate every captured buffer of one capture session passes through: it refuses
// anything that is not 16 kHz mono 32-bit float (never converting it), copies the
// samples into a fresh buffer, evens out the gain and hands the buffer to the
// consumer of the current capture generation. Trouble becomes a short message for
// the session; the buffer is then dropped.
class MicBufferSink {
public:
    using BufferHandler = std::function<void(AudioPCMBuffer)>;
    using FailureHandler = std::function<void(const QString&)>;

    MicBufferSink() = default;

    // Arms the sink for one capture generation. May be called from any thread.
    void begin(BufferHandler onBuffer, FailureHandler onFailure, const Logger* log, QString context);
    // Removes both callbacks; later deliveries are dropped without a word.
    void end();
    // One captured buffer, on the capture queue, in arrival order.
    void deliver(const CapturedAudioBuffer& buffer);

private:
    mutable std::mutex m_mutex;
    BufferHandler m_onBuffer;
    FailureHandler m_onFailure;
    const Logger* m_log = nullptr;
    QString m_context;
    bool m_verified = false;
    bool m_gainReported = false;
};

} // namespace quorvik
