#pragma once

#include "Account/TokenSource.h"

#include <optional>

namespace quorvik::test {

// Hands out whatever token the test sets (nothing: signed out) and counts the asks.
class FakeTokenSource final : public TokenSource {
public:
    std::optional<QString> token = QStringLiteral("access-token");
    int asks = 0;

    QCoro::Task<std::optional<QString>> currentAccessToken() override
    {
        ++asks;
        std::optional<QString> copy = token; // co_return of a member would move it out
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> currentRealtimeAccessToken() override
    {
        ++asks;
        std::optional<QString> copy = token;
        co_return copy;
    }
};

} // namespace quorvik::test
