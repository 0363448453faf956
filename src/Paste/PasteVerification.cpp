#include "Paste/PasteVerification.h"

namespace quorvik::PasteVerification {

std::optional<qint64> expectedChange(qint64 textLength, std::optional<qint64> selectedLength)
{
    if (!selectedLength)
        return std::nullopt;
    return textLength - *selectedLength;
}

Step evaluate(
    qint64 before, std::optional<qint64> after, std::optional<qint64> expected, qint64 delayMs, bool isLastCheck)
{
    if (!after)
        return Result { PasteTrackingOutcome::unverified, std::nullopt, delayMs };
    const qint64 delta = *after - before;
    if (delta != 0)
        return Result { PasteTrackingOutcome::verified, delta, delayMs };
    if (!isLastCheck)
        return GoOn {};
    const bool changeExpected = expected && *expected != 0;
    return Result { changeExpected ? PasteTrackingOutcome::noChange : PasteTrackingOutcome::unverified, 0, delayMs };
}

QCoro::Task<Result> run(std::optional<qint64> before, std::optional<qint64> expected,
    std::function<std::optional<qint64>()> readCount, std::function<QCoro::Task<>(qint64)> waitUntilMs)
{
    if (!before)
        co_return Result {};
    for (std::size_t i = 0; i < checkDelaysMs.size(); ++i) {
        const qint64 delay = checkDelaysMs[i];
        auto wait = waitUntilMs(delay);
        co_await wait;
        const Step step = evaluate(*before, readCount(), expected, delay, i + 1 == checkDelaysMs.size());
        if (const auto* result = std::get_if<Result>(&step))
            co_return *result;
    }
    co_return Result {};
}

} // namespace quorvik::PasteVerification
