#pragma once

#include "Utilities/JsonDecoding.h"

#include <QJsonObject>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

namespace quorvik {

// The "debug" block of a live final: the server's timings and counters. Every member
// is optional (missing or null); the program reads six of them and carries the rest.
struct LiveServerDebug {
    std::optional<QString> speculative;
    std::optional<qint64> dg_final_ms;
    std::optional<QString> provider_completion;
    std::optional<qint64> provider_final_ms;
    std::optional<qint64> cleanup_ms;
    std::optional<qint64> finals;
    std::optional<qint64> recovered_finals;
    std::optional<bool> cleanup_cache_hit;
    std::optional<qint64> cleanup_requests;
    std::optional<bool> model_truncated;
    std::optional<qint64> reconciled_provisional_segments;

    bool operator==(const LiveServerDebug&) const = default;

    // A wrongly typed member fails the block (and with it the frame around it).
    [[nodiscard]] static tl::expected<LiveServerDebug, DecodingError> decode(
        const QJsonObject& object, const CodingPath& path = {});
};

} // namespace quorvik
