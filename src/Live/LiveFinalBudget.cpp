/*
 * Turns audio length into the waits around a live stop. The stop budget builds on the server
 * window and the paste deadline on the stop budget, so a change to the window moves both, and the
 * final wait too.
 */
#include "Live/LiveFinalBudget.h"

#include <algorithm>

namespace quorvik::LiveFinalBudget {

namespace {
// Every longer duration gives the capped value, so clamping first keeps the products
// below from overflowing.
constexpr qint64 cappedDurationMs = 125000;
} // namespace

qint64 serverFinalWindowMilliseconds(std::optional<qint64> audioDurationMs)
{
    if (!audioDurationMs || *audioDurationMs <= 8000)
        return 1600;
    const qint64 d = std::min(*audioDurationMs, cappedDurationMs);
    // 20 s gives 1600 + 720 = 2320 ms. At 60 s the cap yields 3750, where the next branch starts,
    // so the window never jumps.
    if (d <= 60000)
        return 1600 + std::min<qint64>((60 * d - 480000) / 1000, 2150);
    return 3750 + std::min<qint64>(50 * (d - 60000) / 1000, 3250);
}

qint64 milliseconds(std::optional<qint64> captureDurationMs)
{
    return serverFinalWindowMilliseconds(captureDurationMs) + 250;
}

qint64 pasteDeadlineMilliseconds(std::optional<qint64> captureDurationMs)
{
    return milliseconds(captureDurationMs) + 150;
}

std::optional<qint64> streamedDurationMilliseconds(qint64 bytes)
{
    if (bytes < 1)
        return std::nullopt;
    // (bytes + 16) / 32 without the sum overflowing.
    return bytes / 32 + (bytes % 32 + 16) / 32;
}

qint64 finalWaitMilliseconds(qint64 stopBudgetMs, qint64 remainingAtFinalizeMs, std::optional<qint64> streamedAudioMs)
{
    if (stopBudgetMs < 1)
        return 0;
    // The window term can exceed the stop budget: for 10 s of audio and a 1970 ms budget it is
    // 1720 + 300 = 2020.
    return std::max(
        { serverFinalWindowMilliseconds(streamedAudioMs) + 300, stopBudgetMs - 250, remainingAtFinalizeMs });
}

} // namespace quorvik::LiveFinalBudget
