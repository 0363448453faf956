#pragma once

#include "Paste/PasteTrackingOutcome.h"

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>
#include <variant>

namespace quorvik {

// Whether a posted paste reached its field: the field's character count is read again
// at fixed offsets from the keystroke and compared with the count before it.
namespace PasteVerification {

// Milliseconds after the keystroke; offsets from it, not intervals between checks.
inline constexpr std::array<qint64, 2> checkDelaysMs { 300, 1200 };

struct Result {
    PasteTrackingOutcome outcome = PasteTrackingOutcome::unverified; // verified, unverified or noChange
    std::optional<qint64> fieldCharDelta;
    std::optional<qint64> verifyDelayMs;
    bool operator==(const Result&) const = default;
};
struct GoOn {
    bool operator==(const GoOn&) const = default;
};
// One check's verdict: final, or on to the next delay.
using Step = std::variant<Result, GoOn>;

// How much the field grows when the text replaces the selection; none when the
// selection is unknown.
std::optional<qint64> expectedChange(qint64 textLength, std::optional<qint64> selectedLength);

Step evaluate(
    qint64 before, std::optional<qint64> after, std::optional<qint64> expectedChange, qint64 delayMs, bool isLastCheck);

// `waitUntilMs` waits until that many milliseconds after the keystroke (at once when
// that moment has passed). Without a count before, nothing is waited for or read.
QCoro::Task<Result> run(std::optional<qint64> before, std::optional<qint64> expectedChange,
    std::function<std::optional<qint64>()> readCount, std::function<QCoro::Task<>(qint64)> waitUntilMs);

} // namespace PasteVerification

} // namespace quorvik
