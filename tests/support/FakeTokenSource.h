#pragma once

#include "Account/TokenSource.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvik::test {

// A token source that hands out a fixed token (or none) and counts the asks.
class FakeTokenSource : public TokenSource {
public:
    explicit FakeTokenSource(std::optional<QString> token = QStringLiteral("tok-123"))
        : token(std::move(token))
    {
    }

    QCoro::Task<std::optional<QString>> currentAccessToken() override
    {
        ++asks;
        std::optional<QString> copy = token; // co_return of a member would move it out
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> currentRealtimeAccessToken() override
    {
        ++asks;
        std::optional<QString> copy = token; // co_return of a member would move it out
        co_return copy;
    }

    std::optional<QString> token;
    int asks = 0;
};

} // namespace quorvik::test
