#pragma once

#include <QString>

namespace quorvik {

// Why the loopback listener ended without a redirect, or why a request to it was
// not one.
struct OAuthLoopbackError {
    enum class Kind { couldNotStart, malformedRequest, timedOut, cancelled };

    Kind kind = Kind::cancelled;
    QString detail; // couldNotStart: the platform's reason

    bool operator==(const OAuthLoopbackError&) const = default;

    static OAuthLoopbackError couldNotStart(QString detail) { return { Kind::couldNotStart, std::move(detail) }; }
    static OAuthLoopbackError of(Kind kind) { return { kind, {} }; }

    QString description() const;
};

} // namespace quorvik
