#pragma once

#include <QString>

#include <optional>

namespace quorvik {

// What the browser's redirect to the loopback listener carried: the query items
// "code", "state", "error" and "error_description", each percent-decoded.
struct OAuthLoopbackCallback {
    std::optional<QString> code;
    std::optional<QString> state;
    std::optional<QString> error;
    std::optional<QString> errorDescription;

    bool operator==(const OAuthLoopbackCallback&) const = default;
};

} // namespace quorvik
