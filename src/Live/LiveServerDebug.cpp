/*
 * Decodes the debug block one member at a time through the strict readers and gives either the
 * whole block or the first error met.
 */
#include "Live/LiveServerDebug.h"

#include "Utilities/StrictJsonDecoding.h"

namespace quorvik {

tl::expected<LiveServerDebug, DecodingError> LiveServerDebug::decode(const QJsonObject& object, const CodingPath& path)
{
    LiveServerDebug debug;
    std::optional<DecodingError> failure;
    // `result` tests whether the read succeeded, not whether a value was present: an absent member
    // succeeds and leaves the field empty. After a failure the remaining calls still evaluate
    // their arguments but change nothing, so the order of the calls below decides which error is
    // reported.
    const auto read = [&](auto& field, const auto& result) {
        if (failure)
            return;
        if (result)
            field = *result;
        else
            failure = result.error();
    };
    const auto string = [&](const char* key) { return StrictJson::optionalString(object, QLatin1String(key), path); };
    const auto integer = [&](const char* key) { return StrictJson::optionalInt64(object, QLatin1String(key), path); };
    const auto boolean = [&](const char* key) { return StrictJson::optionalBool(object, QLatin1String(key), path); };

    read(debug.speculative, string("speculative"));
    read(debug.dg_final_ms, integer("dg_final_ms"));
    read(debug.provider_completion, string("provider_completion"));
    read(debug.provider_final_ms, integer("provider_final_ms"));
    read(debug.cleanup_ms, integer("cleanup_ms"));
    read(debug.finals, integer("finals"));
    read(debug.recovered_finals, integer("recovered_finals"));
    read(debug.cleanup_cache_hit, boolean("cleanup_cache_hit"));
    read(debug.cleanup_requests, integer("cleanup_requests"));
    read(debug.model_truncated, boolean("model_truncated"));
    read(debug.reconciled_provisional_segments, integer("reconciled_provisional_segments"));
    // Members read before the failure are discarded with the local block.
    if (failure)
        return tl::unexpected(*failure);
    return debug;
}

} // namespace quorvik
