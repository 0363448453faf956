#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quorvik {

// How every backend client obtains credentials. Neither call fails: nothing means
// there is no usable token (signed out, or a refresh that did not work).
class TokenSource {
public:
    virtual ~TokenSource() = default;

    // A usable access token, refreshed first when it expires within 300 s.
    virtual QCoro::Task<std::optional<QString>> currentAccessToken() = 0;
    // For the live connection: a token with at least 30 s left at once (refreshing in
    // the background below 300 s); otherwise as currentAccessToken().
    virtual QCoro::Task<std::optional<QString>> currentRealtimeAccessToken() = 0;
};

} // namespace quorvik
