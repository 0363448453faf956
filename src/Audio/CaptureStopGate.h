#pragma once

#include <cstdint>
#include <optional>

namespace quorvik {

// Whether a capture is running and which start it belongs to, so that a stop after
// a tail finishes a capture only when no stop and no start came in between.
// Main thread only.
class CaptureStopGate {
public:
    struct Ticket {
        std::uint64_t epoch = 0;
    };

    void willStart() { ++m_epoch; } // wraps on overflow
    void didStart() { m_isCapturing = true; }
    bool stopNow()
    {
        const bool was = m_isCapturing;
        m_isCapturing = false;
        return was;
    }
    std::optional<Ticket> tailTicket() const
    {
        if (!m_isCapturing)
            return std::nullopt;
        return Ticket { m_epoch };
    }
    bool claimTail(const Ticket& ticket)
    {
        if (!m_isCapturing || ticket.epoch != m_epoch)
            return false;
        m_isCapturing = false;
        return true;
    }
    bool isCapturing() const { return m_isCapturing; }

private:
    std::uint64_t m_epoch = 0;
    bool m_isCapturing = false;
};

} // namespace quorvik
