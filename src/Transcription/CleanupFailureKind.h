#pragma once

namespace quorvik {

// What a failed clean-up means for the next step (CleanupRetryPolicy::classify).
enum class CleanupFailureKind {
    transient, // transport, HTTP 429 or 5xx, or clean-up unavailable: the only kind retried
    badOutput, // provider failure, an unreadable answer, or one refused by verification
    accountRefused, // not signed in, session expired, or usage limit reached
    other, // every other error
    cancelled, // the user cancelled: never retried, and nothing is pasted after it
};

} // namespace quorvik
