#include "Assistant/RewriteService.h"

#include "Account/TokenSource.h"
#include "Assistant/RewriteRequest.h"
#include "Assistant/RewriteResponse.h"
#include "Backend/ErrorEnvelope.h"
#include "Backend/LogRedaction.h"
#include "Utilities/TextUnits.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace quorvik {

RewriteService::RewriteService(QUrl endpoint, TokenSource& tokens, BackendHTTP& http,
    std::chrono::milliseconds requestTimeout, std::chrono::milliseconds retryPause, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_tokens(tokens)
    , m_http(http)
    , m_requestTimeout(requestTimeout)
    , m_retryPause(retryPause)
{
}

QCoro::Task<Rewriting::Result> RewriteService::rewrite(QString text, RewriteStyle style, HttpCancellation cancellation)
{
    return sendRewrite(std::move(text), style, std::nullopt, std::move(cancellation));
}

QCoro::Task<Rewriting::Result> RewriteService::rewrite(QString text, QString prompt, HttpCancellation cancellation)
{
    return sendRewrite(std::move(text), RewriteStyle::natural, std::move(prompt), std::move(cancellation));
}

bool RewriteService::shouldRetry(const NetworkError& error, int attempt)
{
    return attempt == 0 && error.code == NetworkError::NetworkConnectionLost;
}

QCoro::Task<Rewriting::Result> RewriteService::sendRewrite(
    QString text, RewriteStyle style, std::optional<QString> prompt, HttpCancellation cancellation)
{
    if (TextUnits::trimWhitespaceAndNewlines(text).isEmpty())
        co_return tl::unexpected(RewriteError::empty());

    QPointer<RewriteService> self(this);
    const std::optional<QString> token = co_await m_tokens.currentAccessToken();
    if (!self)
        co_return tl::unexpected(RewriteError::cancelled());
    if (!token || token->isEmpty()) {
        m_log.error(QStringLiteral("No access token available"));
        co_return tl::unexpected(RewriteError::notAuthenticated());
    }

    const RewriteRequest body { text, style, prompt, QUuid::createUuid() };
    HttpRequest request = HttpRequest::post(m_endpoint, body.encoded(), "application/json");
    request.withBearerToken(*token).withTimeout(m_requestTimeout);

    const auto started = std::chrono::steady_clock::now();
    const auto sent = co_await sendWithRetry(std::move(request), std::move(cancellation));
    if (!self)
        co_return tl::unexpected(RewriteError::cancelled());
    if (!sent)
        co_return tl::unexpected(sent.error());
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();

    const HttpAnswer& answer = *sent;
    switch (answer.status) {
    case 200:
        break;
    case 400:
        m_log.error(QStringLiteral("400 bad request: %1"), Public(LogRedaction::bodySummary(answer.body)));
        co_return tl::unexpected(RewriteError::providerFailure(
            ErrorEnvelope::message(answer.body, QStringLiteral("bad request")), ErrorEnvelope::said(answer.body)));
    case 502:
        m_log.error(QStringLiteral("502 provider failure: %1"), Public(LogRedaction::bodySummary(answer.body)));
        co_return tl::unexpected(RewriteError::providerFailure(
            ErrorEnvelope::message(answer.body, QStringLiteral("provider failed")), ErrorEnvelope::said(answer.body)));
    default:
        m_log.error(QStringLiteral("%1"), Public(BackendFailure::statusLogLine(answer.status, answer.body)));
        co_return tl::unexpected(RewriteError(BackendFailure::ofStatus(answer.status, answer.body)));
    }

    const auto decoded = RewriteResponse::decode(answer.body);
    if (!decoded) {
        m_log.error(QStringLiteral("Decode failed: %1 bytes=%2"),
            Public(LogRedaction::decodingFailure(decoded.error())), answer.body.size());
        co_return tl::unexpected(RewriteError::decodingFailed(decoded.error().description()));
    }
    const QString result = TextUnits::trimWhitespaceAndNewlines(decoded->text);
    if (result.isEmpty())
        co_return tl::unexpected(RewriteError::empty());
    m_log.info(QStringLiteral("Rewrote %1 \u2192 %2 chars in %3 ms (mode=%4)"), TextUnits::graphemeCount(text),
        TextUnits::graphemeCount(result), qint64(elapsed), Public(prompt ? QStringLiteral("custom") : rawValue(style)));
    co_return result;
}

QCoro::Task<tl::expected<HttpAnswer, RewriteError>> RewriteService::sendWithRetry(
    HttpRequest request, HttpCancellation cancellation)
{
    QPointer<RewriteService> self(this);
    const HttpResult first = co_await m_http.send(request, cancellation);
    if (!self)
        co_return tl::unexpected(RewriteError::cancelled());
    if (first)
        co_return *first;
    if (first.error().code == NetworkError::Cancelled || cancellation.isCancelled()) {
        m_log.info(QStringLiteral("Rewrite request cancelled"));
        co_return tl::unexpected(RewriteError::cancelled());
    }
    if (!shouldRetry(first.error(), 0))
        co_return tl::unexpected(mappedNetworkError(first.error(), QStringLiteral("request")));

    m_log.error(QStringLiteral("Rewrite request lost connection (code=%1); retrying once"), first.error().code);
    {
        // The pause ends early when the call is cancelled.
        QTimer pause;
        pause.setSingleShot(true);
        pause.setTimerType(Qt::PreciseTimer); // a coarse timer may end up to 5 % early
        QObject::connect(cancellation.state(), &HttpCancellationState::cancelled, &pause, [&pause] { pause.start(0); });
        pause.start(cancellation.isCancelled() ? std::chrono::milliseconds(0) : m_retryPause);
        co_await qCoro(pause).waitForTimeout();
    }
    if (!self)
        co_return tl::unexpected(RewriteError::cancelled());
    if (cancellation.isCancelled()) {
        m_log.info(QStringLiteral("Rewrite retry cancelled during backoff"));
        co_return tl::unexpected(RewriteError::cancelled());
    }

    const HttpResult second = co_await m_http.send(std::move(request), cancellation);
    if (!self)
        co_return tl::unexpected(RewriteError::cancelled());
    if (second)
        co_return *second;
    if (second.error().code == NetworkError::Cancelled || cancellation.isCancelled()) {
        m_log.info(QStringLiteral("Rewrite retry cancelled"));
        co_return tl::unexpected(RewriteError::cancelled());
    }
    co_return tl::unexpected(mappedNetworkError(second.error(), QStringLiteral("retry")));
}

RewriteError RewriteService::mappedNetworkError(const NetworkError& error, const QString& phase) const
{
    m_log.error(
        QStringLiteral("Rewrite %1 network error code=%2: %3"), Public(phase), error.code, Public(error.description));
    return RewriteError::network(error.description);
}

} // namespace quorvik
