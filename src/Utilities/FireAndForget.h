#pragma once

#include <QCoro/QCoroTask>

#include <utility>

namespace quorvik {

// Leaves a started coroutine running with nobody awaiting it: it goes on to its end
// by itself and its frame is freed then. The one way the program starts background
// work, so every such place can be found by this name. The coroutine must hold what
// it uses (a QPointer, a copy, a liveness token), never a reference to its caller.
template <typename T> void fireAndForget(QCoro::Task<T>&& task)
{
    [[maybe_unused]] QCoro::Task<T> dropped = std::move(task);
}

} // namespace quorvik
