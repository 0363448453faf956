#pragma once

#include <QtGlobal>

#include <optional>

namespace quorvik {

// How long the stop of a live capture waits for the server's final, growing with the
// audio: whole milliseconds, truncating division, no overflow for any 64-bit input. An
// absent duration means the caller does not know it and counts as short.
namespace LiveFinalBudget {

// 1600 up to 8 s; then 6 % of the audio beyond 8 s, capped at 3750 (from 43834 ms);
// above 60 s, 3750 plus 5 % of the audio beyond 60 s, capped at 7000 (from 125000 ms).
qint64 serverFinalWindowMilliseconds(std::optional<qint64> audioDurationMs);
// The stop budget a live capture gets: the server window plus 250 (1850 ... 7250).
qint64 milliseconds(std::optional<qint64> captureDurationMs);
// The pipeline's paste deadline: the stop budget plus 150 (2000 ... 7400).
qint64 pasteDeadlineMilliseconds(std::optional<qint64> captureDurationMs);
// Nothing below one byte; else the duration of linear16 audio rounded to the nearest
// millisecond, halves up.
std::optional<qint64> streamedDurationMilliseconds(qint64 bytes);
// 0 for a stop budget below 1; else the largest of the server window of the streamed
// audio plus 300, the stop budget minus 250 and the remaining budget.
qint64 finalWaitMilliseconds(qint64 stopBudgetMs, qint64 remainingAtFinalizeMs, std::optional<qint64> streamedAudioMs);

} // namespace LiveFinalBudget

} // namespace quorvik
