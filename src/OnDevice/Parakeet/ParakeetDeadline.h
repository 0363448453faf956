#pragma once

#include "OnDevice/Parakeet/ParakeetCancelFlag.h"
#include "OnDevice/Parakeet/ParakeetTranscription.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <tl/expected.hpp>

#include <chrono>
#include <functional>

namespace quorvik {

// Runs one transcription against its budget, both away from the main thread, and hands
// the caller whichever ends first: the text, the failure, or the time-out. The caller
// never waits past the budget; a run that loses is asked to give up through its flag
// but keeps its thread until it does, and what it says later is dropped.
namespace ParakeetDeadline {

// Blocking; runs on a pool thread.
using Operation = std::function<tl::expected<QString, QString>(const ParakeetCancelFlag& cancel)>;
// Arms a one-shot timer that calls `fire` once, on any thread, after `interval`, and
// returns the disarming call (which may come after it fired, or never).
using Timer = std::function<std::function<void()>(std::chrono::microseconds interval, std::function<void()> fire)>;

// A timer on a pool thread of its own, on a monotonic clock; disarming frees the thread.
Timer poolTimer();

// Resumes the caller on its own thread, exactly once. Never yields `skipped`.
QCoro::Task<ParakeetTranscription> run(std::chrono::microseconds budget, Operation operation, Timer timer = {});

} // namespace ParakeetDeadline
} // namespace quorvik
