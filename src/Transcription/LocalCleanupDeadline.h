#pragma once

#include "Transcription/LanguageModel.h"
#include "Transcription/LocalCleanupError.h"
#include "Utilities/ContinuousSleep.h"
#include "Utilities/FireAndForget.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <tl/expected.hpp>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quorvik {

// Why a generation under the deadline gave no text: the deadline passed first, or the
// model's own failure (a cancellation included).
struct LocalGenerationFailure {
    std::variant<LocalCleanupError, LanguageModelError> error;

    bool isTimedOut() const
    {
        const auto* local = std::get_if<LocalCleanupError>(&error);
        return local && *local == LocalCleanupError::timedOut;
    }
    QString description() const
    {
        if (const auto* local = std::get_if<LocalCleanupError>(&error))
            return quorvik::description(*local);
        return std::get<LanguageModelError>(error).description();
    }
    bool operator==(const LocalGenerationFailure&) const = default;
};

// Runs one on-device generation against a time limit. Whichever comes first, the
// operation's outcome or the limit, completes the caller exactly once; the loser is
// dropped. At the limit the caller is released at once and the operation is only asked
// to stop (through the cancellation handed to it): it may run on until the model
// stops, and `operationDidFinish` runs once it really has, even after `run` returned
// and even when it was cancelled before it began. The caller's own cancellation stops
// nothing: the race ends by outcome or time-out. Everything runs on the main thread.
namespace LocalCleanupDeadline {

template <typename T>
using Operation = std::function<QCoro::Task<tl::expected<T, LanguageModelError>>(HttpCancellation)>;

namespace detail {

template <typename T> struct Race {
    bool claimed = false;
    std::optional<tl::expected<T, LocalGenerationFailure>> outcome;
    std::coroutine_handle<> awaiting;
    HttpCancellation stop;

    bool claim()
    {
        if (claimed)
            return false;
        claimed = true;
        return true;
    }
    // The caller resumes from a later turn of the event loop, never inside the
    // winner's own turn.
    void complete(tl::expected<T, LocalGenerationFailure> value)
    {
        outcome.emplace(std::move(value));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [awaiting = awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
    }
};

template <typename T>
QCoro::Task<> runOperation(std::shared_ptr<Race<T>> race, Operation<T> operation, std::function<void()> didFinish)
{
    tl::expected<T, LocalGenerationFailure> result
        = tl::unexpected(LocalGenerationFailure { LanguageModelError::cancelled() });
    if (!race->stop.isCancelled()) {
        auto generating = operation(race->stop);
        tl::expected<T, LanguageModelError> answer = co_await generating;
        if (answer)
            result = std::move(*answer);
        else
            result = tl::unexpected(LocalGenerationFailure { answer.error() });
    }
    if (didFinish)
        didFinish();
    if (race->claim())
        race->complete(std::move(result));
}

template <typename T> QCoro::Task<> runTimer(std::shared_ptr<Race<T>> race, Sleep sleep, qint64 milliseconds)
{
    auto sleeping = sleep(std::chrono::milliseconds(std::max<qint64>(0, milliseconds)));
    co_await sleeping;
    if (!race->claim())
        co_return;
    race->stop.cancel();
    race->complete(tl::unexpected(LocalGenerationFailure { LocalCleanupError::timedOut }));
}

template <typename T> struct Awaitable {
    qint64 milliseconds;
    Operation<T> operation;
    std::function<void()> didFinish;
    Sleep sleep;
    std::shared_ptr<Race<T>> race = std::make_shared<Race<T>>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        race->awaiting = awaiting;
        // The operation starts on a later turn, as a task of its own would: a limit
        // that has already passed by then cancels it before it begins.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [race = race, operation = operation, didFinish = didFinish] {
                fireAndForget(runOperation<T>(race, operation, didFinish));
            },
            Qt::QueuedConnection);
        fireAndForget(runTimer<T>(race, sleep, milliseconds));
    }
    tl::expected<T, LocalGenerationFailure> await_resume() { return std::move(*race->outcome); }
};

} // namespace detail

template <typename T>
[[nodiscard]] QCoro::Task<tl::expected<T, LocalGenerationFailure>> run(qint64 milliseconds, Operation<T> operation,
    std::function<void()> operationDidFinish, Sleep sleep = continuousSleep())
{
    // Named, not a temporary: g++ 12 mishandles temporaries in a co_await expression.
    detail::Awaitable<T> racing { milliseconds, std::move(operation), std::move(operationDidFinish), std::move(sleep) };
    tl::expected<T, LocalGenerationFailure> outcome = co_await racing;
    co_return outcome;
}

} // namespace LocalCleanupDeadline

} // namespace quorvik
