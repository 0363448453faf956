/*
 * Keeps one failure per generation under a mutex: begin() opens a generation and clears the old
 * failure, record() lets through the first error that carries the open id, and end() closes it.
 */
#include "Audio/MicCaptureFailureState.h"

namespace quorvik {

void MicCaptureFailureState::begin(const QUuid& generation, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_activeGeneration = generation;
    m_failure.reset();
    m_handler = std::move(handler);
}

MicCaptureFailureState::Handler MicCaptureFailureState::record(const MicCaptureError& error, const QUuid& generation)
{
    std::lock_guard lock(m_mutex);
    // A late report from an earlier generation carries another id and is dropped here.
    if (!m_activeGeneration || *m_activeGeneration != generation || m_failure)
        return {};
    m_failure = error;
    // An owner without a callback still gets the failure logged and stored.
    return m_handler ? m_handler : Handler([](const MicCaptureError&) {});
}

std::optional<MicCaptureError> MicCaptureFailureState::end(const QUuid& generation)
{
    std::lock_guard lock(m_mutex);
    if (!m_activeGeneration || *m_activeGeneration != generation)
        return std::nullopt;
    // m_failure stays set, so lastFailure() still answers after the end, until the next begin().
    m_activeGeneration.reset();
    m_handler = {};
    return m_failure;
}

std::optional<MicCaptureError> MicCaptureFailureState::lastFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

} // namespace quorvik
