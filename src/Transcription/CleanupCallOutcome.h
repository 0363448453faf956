#pragma once

#include "Backend/BackendFailure.h"
#include "Backend/NetworkError.h"
#include "Transcription/CleanupRejectionReason.h"

#include <QString>

#include <optional>

namespace quorvik {

// How one call of the clean-up client ended, as its trace reports it.
struct CleanupCallOutcome {
    enum class Kind {
        rejected, // reason (optional)
        http, // status, fallbackReason (optional)
        accepted,
        decodeFailed,
        notAuthenticated,
        encodeFailed,
        unauthorized,
        usageLimit,
        timeout,
        cancelled,
        network,
        noHTTPResponse,
    };

    Kind kind = Kind::network;
    std::optional<CleanupRejectionReason> reason;
    int status = 0;
    std::optional<QString> fallbackReason;

    bool operator==(const CleanupCallOutcome&) const = default;

    static CleanupCallOutcome rejected(std::optional<CleanupRejectionReason> reason)
    {
        return { Kind::rejected, reason, 0, std::nullopt };
    }
    static CleanupCallOutcome http(int status, std::optional<QString> fallbackReason)
    {
        return { Kind::http, std::nullopt, status, std::move(fallbackReason) };
    }
    static CleanupCallOutcome of(Kind kind) { return { kind, std::nullopt, 0, std::nullopt }; }

    // The outcome of a failed HTTP exchange: time-out, cancellation, or any other
    // transport failure.
    static CleanupCallOutcome transport(const NetworkError& error);

    // The outcome of an answer refused with `failure` (BackendFailure::ofStatus): the
    // session or the usage limit by name, any other status by number.
    static CleanupCallOutcome refusal(const BackendFailure& failure, std::optional<QString> fallbackReason);

    // "accepted", "rejected:integrity", "http_502:cleanup_unavailable", ...
    QString logValue() const;
};

} // namespace quorvik
