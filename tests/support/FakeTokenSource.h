#pragma once

#include "Account/TokenSource.h"

#include <functional>

namespace quorvik::test {

// Hands out a scripted token (none when signed out) and counts the requests.
class FakeTokenSource : public TokenSource {
public:
    FakeTokenSource() = default;
    explicit FakeTokenSource(std::optional<QString> handedOut)
        : token(std::move(handedOut))
    {
    }

    std::optional<QString> token = QStringLiteral("test-access-token");
    int requests = 0;
    // Runs at each request, before the token is handed out.
    std::function<void()> onRequest;

    QCoro::Task<std::optional<QString>> currentAccessToken() override
    {
        ++requests;
        if (onRequest)
            onRequest();
        const std::optional<QString> handed = token; // co_return of a member would move it out
        co_return handed;
    }
    QCoro::Task<std::optional<QString>> currentRealtimeAccessToken() override
    {
        const std::optional<QString> t = co_await currentAccessToken();
        co_return t;
    }
};

} // namespace quorvik::test
