#pragma once

#include "Account/SecretStore.h"

#include <cstdint>

namespace quorvik {

// Why the saved login could not be read from the keychain.
struct SavedSessionIssue {
    enum class Kind { unavailable, accessDenied };

    Kind kind = Kind::unavailable;
    std::int32_t status = 0; // Unavailable

    bool operator==(const SavedSessionIssue&) const = default;

    static SavedSessionIssue unavailable(std::int32_t status) { return { Kind::unavailable, status }; }
    static SavedSessionIssue accessDenied() { return { Kind::accessDenied, 0 }; }

    // A refused or dismissed unlock is an access refusal; anything else is "unavailable".
    static SavedSessionIssue fromStatus(std::int32_t status)
    {
        if (status == KeychainStatus::authFailed || status == KeychainStatus::userCanceled)
            return accessDenied();
        return unavailable(status);
    }
};

} // namespace quorvik
