#pragma once

#include "Transcription/LanguageModel.h"
#include "Transcription/LocalCleanupError.h"
#include "Utilities/ContinuousSleep.h"
#include "Utilities/DeadlineRace.h"
#include "Utilities/FireAndForget.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <tl/expected.hpp>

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
    DeadlineRace<tl::expected<T, LocalGenerationFailure>> outcome;
    HttpCancellation stop;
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
    race->outcome.deliver(std::move(result));
}

template <typename T> QCoro::Task<> runTimer(std::shared_ptr<Race<T>> race, Sleep sleep, qint64 milliseconds)
{
    auto sleeping = sleep(std::chrono::milliseconds(std::max<qint64>(0, milliseconds)));
    co_await sleeping;
    if (!race->outcome.claim())
        co_return;
    race->stop.cancel();
    race->outcome.complete(tl::unexpected(LocalGenerationFailure { LocalCleanupError::timedOut }));
}

} // namespace detail

template <typename T>
[[nodiscard]] QCoro::Task<tl::expected<T, LocalGenerationFailure>> run(qint64 milliseconds, Operation<T> operation,
    std::function<void()> operationDidFinish, Sleep sleep = continuousSleep())
{
    const auto race = std::make_shared<detail::Race<T>>();
    auto racing = race->outcome.wait([race, milliseconds, operation = std::move(operation),
                                         didFinish = std::move(operationDidFinish), sleep = std::move(sleep)] {
        // The operation starts on a later turn, as a task of its own would: a limit
        // that has already passed by then cancels it before it begins.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [race, operation, didFinish] { fireAndForget(detail::runOperation<T>(race, operation, didFinish)); },
            Qt::QueuedConnection);
        fireAndForget(detail::runTimer<T>(race, sleep, milliseconds));
    });
    // Named, not a temporary: g++ 12 mishandles temporaries in a co_await expression.
    tl::expected<T, LocalGenerationFailure> outcome = co_await racing;
    co_return outcome;
}

} // namespace LocalCleanupDeadline

} // namespace quorvik
