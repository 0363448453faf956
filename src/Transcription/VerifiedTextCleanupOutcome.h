#pragma once

#include <QString>

#include <optional>

namespace quorvik {

// What one verified clean-up came to: a text that may be pasted, a failure with its
// message and log code, a refusal by verification, or a cancellation by the user
// (after which nothing is pasted and nothing is retried).
struct VerifiedTextCleanupOutcome {
    enum class Kind { verified, failed, rejected, cancelled };

    Kind kind = Kind::rejected;
    QString text; // verified: the cleaned text, trimmed
    QString message; // failed: the error's description
    QString code; // failed: the error's log code

    bool operator==(const VerifiedTextCleanupOutcome&) const = default;

    static VerifiedTextCleanupOutcome verified(QString text) { return { Kind::verified, std::move(text), {}, {} }; }
    static VerifiedTextCleanupOutcome failed(QString message, QString code)
    {
        return { Kind::failed, {}, std::move(message), std::move(code) };
    }
    static VerifiedTextCleanupOutcome rejected() { return { Kind::rejected, {}, {}, {} }; }
    static VerifiedTextCleanupOutcome cancelled() { return { Kind::cancelled, {}, {}, {} }; }

    // The only text that may be pasted.
    std::optional<QString> verifiedText() const;
    // "verified", "failed:<code>", "rejected", "cancelled".
    QString logCode() const;
    // What a failed retry records for the user; empty for verified.
    QString failureMessage() const;
};

} // namespace quorvik
