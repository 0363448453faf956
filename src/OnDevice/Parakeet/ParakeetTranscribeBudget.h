#pragma once

#include <QString>

#include <chrono>

namespace quorvik {

// How long a stop waits for Parakeet's text: 2 s plus 40 ms per second of audio, at most
// 8 s. Past it the recording goes to the cloud.
namespace ParakeetTranscribeBudget {

std::chrono::microseconds budget(qint64 sampleCount);
// "2.2 seconds", for log lines.
QString describe(std::chrono::microseconds budget);

} // namespace ParakeetTranscribeBudget
} // namespace quorvik
