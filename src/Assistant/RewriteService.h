#pragma once

#include "Assistant/Rewriting.h"
#include "Backend/BackendHTTP.h"
#include "Logging/Logger.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <optional>

namespace quorvik {

class TokenSource;

// The client of the backend's rewrite function. One retry, after a short pause, when
// the connection was lost during the first attempt; cancellation (of either attempt or
// of the pause) is a failure of its own. Keeps no state between calls. Lives on the
// main thread; `tokens` and `http` must outlive it.
class RewriteService final : public QObject, public Rewriting {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds standardTimeout { 60'000 };
    static constexpr std::chrono::milliseconds standardRetryPause { 200 };

    RewriteService(QUrl endpoint, TokenSource& tokens, BackendHTTP& http,
        std::chrono::milliseconds requestTimeout = standardTimeout,
        std::chrono::milliseconds retryPause = standardRetryPause, QObject* parent = nullptr);

    QCoro::Task<Result> rewrite(QString text, RewriteStyle style, HttpCancellation cancellation = {}) override;
    QCoro::Task<Result> rewrite(QString text, QString prompt, HttpCancellation cancellation = {}) override;

    // Only a lost connection (-1005) on the first attempt is retried.
    static bool shouldRetry(const NetworkError& error, int attempt);

private:
    QCoro::Task<Result> sendRewrite(
        QString text, RewriteStyle style, std::optional<QString> prompt, HttpCancellation cancellation);
    [[nodiscard]] QCoro::Task<tl::expected<HttpAnswer, RewriteError>> sendWithRetry(
        HttpRequest request, HttpCancellation cancellation);
    RewriteError mappedNetworkError(const NetworkError& error, const QString& phase) const;

    Logger m_log { LogCategory::rewrite };
    QUrl m_endpoint;
    TokenSource& m_tokens;
    BackendHTTP& m_http;
    std::chrono::milliseconds m_requestTimeout;
    std::chrono::milliseconds m_retryPause;
};

} // namespace quorvik
