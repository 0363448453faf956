/*
 * Asks the backend one question in a fixed sequence: trim, fetch a token, post, check the status,
 * decode. Each step can end the call early with an error value, and nothing is sent for a blank
 * question or without a token. Calls share only members that stay unchanged after construction, so
 * they do not disturb each other while suspended.
 */
#include "Assistant/AssistantService.h"

#include "Assistant/AssistantResponseParser.h"
#include "Logging/Logger.h"
#include "Utilities/TextUnits.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>

namespace quorvik {

namespace {

const Logger& assistantLog()
{
    static const Logger logger(LogCategory::assistant);
    return logger;
}

} // namespace

// The token source and the HTTP client are held by reference, so both must outlive the service.
AssistantService::AssistantService(
    QUrl endpoint, TokenSource& tokenSource, BackendHTTP* http, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_tokenSource(tokenSource)
    , m_http(http ? *http : BackendHTTP::shared())
    , m_timeout(timeout)
{
}

QCoro::Task<tl::expected<AssistantResult, AssistantError>> AssistantService::ask(QString question)
{
    using Result = tl::expected<AssistantResult, AssistantError>;
    const QString query = TextUnits::trimWhitespaceAndNewlines(question);
    if (query.isEmpty())
        co_return Result(tl::unexpect, AssistantError::emptyQuery());

    // The service can be destroyed while the coroutine waits for the token. The guarded pointer
    // then turns null, and it has to be tested before m_endpoint, m_timeout or m_http is used.
    QPointer<AssistantService> self(this);
    const std::optional<QString> token = co_await m_tokenSource.currentAccessToken();
    if (!self) {
        // Gone while the token was fetched: the call ends as a cancelled transfer would.
        const NetworkError cancelled = NetworkError::make(NetworkError::Cancelled);
        assistantLog().error("Ask network error: %1", cancelled.description);
        co_return Result(tl::unexpect, AssistantError::network(cancelled.description));
    }
    if (!token || token->isEmpty())
        co_return Result(tl::unexpect, AssistantError::notAuthenticated());

    const QJsonObject body {
        { QStringLiteral("query"), query },
        { QStringLiteral("timezone"), QString::fromUtf8(QTimeZone::systemTimeZoneId()) },
        { QStringLiteral("locale"), QLocale::system().name() },
    };
    HttpRequest request
        = HttpRequest::post(m_endpoint, {}, {}).withJson(body).withBearerToken(*token).withTimeout(m_timeout);

    // Started after the token has arrived, so the logged time covers the request and the decoding
    // but not the token fetch.
    QElapsedTimer elapsed;
    elapsed.start();
    // No member is used after this suspension, which is why self is not tested again. Code added
    // below that needs a member must test it first.
    const HttpResult result = co_await m_http.send(std::move(request));
    if (!result) {
        assistantLog().error("Ask network error: %1", result.error().description);
        co_return Result(tl::unexpect, AssistantError::network(result.error().description));
    }
    // Only 200 carries an answer; another success status such as 204 is also turned into a
    // failure.
    if (result->status != 200)
        co_return Result(tl::unexpect, BackendFailure::ofStatus(result->status, result->body));

    auto decoded = AssistantResponseParser::decode(result->body);
    if (!decoded) {
        // An error about the answer's content passes through unchanged, while a JSON reader error
        // is flattened to its description inside a decodingFailed error.
        if (const auto* assistant = std::get_if<AssistantError>(&decoded.error()))
            co_return Result(tl::unexpect, *assistant);
        co_return Result(
            tl::unexpect, AssistantError::decodingFailed(std::get<DecodingError>(decoded.error()).description()));
    }
    assistantLog().info("Ask completed in %1 ms", qint64(elapsed.elapsed()));
    co_return Result(std::move(*decoded));
}

} // namespace quorvik
