#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace quorvik {

// A sleep that a waiting coroutine can be handed, so that tests replace it and never
// wait for real. Its outcome is not a value: when it returns, the time has passed.
using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

// Sleeps on a ContinuousTimer, so the time asleep counts; resumes from a later turn
// of the event loop on the calling thread.
Sleep continuousSleep();

} // namespace quorvik
