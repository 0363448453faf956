#pragma once

#include "Transcription/CleanupCallOutcome.h"
#include "Transcription/CleanupServerTrace.h"

#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvik {

class CleanupRequest;

// The record every clean-up call leaves: how it ended, how long its parts took and
// what the backend said of its own processing. No user text: a short request id, a
// word count, times, the status and the server's short codes.
struct CleanupCallTrace {
    QString rid; // shortID of the request's clientRecordingId
    CleanupCallOutcome outcome;
    std::optional<int> status; // absent when no HTTP answer arrived
    std::int64_t words = 0;
    std::int64_t tokenMs = 0;
    std::optional<std::int64_t> rttMs; // absent when nothing was sent
    CleanupServerTrace server; // empty when no HTTP answer arrived
    std::optional<bool> changed; // the answer's "cleaned", for accepted and rejected only

    bool operator==(const CleanupCallTrace&) const = default;

    // The trace under construction, filled in while the call proceeds.
    struct Draft {
        QString rid;
        std::int64_t words = 0;
        std::int64_t tokenMs = 0;
        std::optional<std::int64_t> rttMs;
        std::optional<int> status;
        CleanupServerTrace server;

        explicit Draft(const CleanupRequest& request);
        CleanupCallTrace finished(CleanupCallOutcome outcome, std::optional<bool> changed = std::nullopt) const;
    };

    std::optional<std::int64_t> serverMs() const { return server.timeToTextMs; }
    // The round trip less the server's own time; negative when the server claims more.
    std::optional<std::int64_t> overheadMs() const;

    // One line of fixed fields in a fixed order; an absent value is "-", an absent
    // trace id "none":
    // "cleanup_call rid=… trace=… outcome=… status=… words=… token_ms=… rtt_ms=…
    //  server_ms=… overhead_ms=… failure=… integrity=… no_content=… changed=…"
    QString logLine() const;

    // Whole milliseconds, truncated; never negative.
    static std::int64_t milliseconds(std::chrono::nanoseconds duration);
    // The first 8 hexadecimal digits of the id in lower case, or "none".
    static QString shortID(const std::optional<QUuid>& id);
    // The first 8 characters as they are, or "none".
    static QString shortID(const std::optional<QString>& id);
    // Pieces of text between runs of whitespace.
    static std::int64_t wordCount(const QString& text);
};

} // namespace quorvik
