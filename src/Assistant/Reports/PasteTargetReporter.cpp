/*
 * Delivers a report in the background: report queues a call on this object's thread, and that call
 * starts submitNow, which fetches a token and posts the body. Failures end in the log, since the
 * caller has already moved on. The coroutine checks after each wait whether the reporter still
 * exists.
 */
#include "Assistant/Reports/PasteTargetReporter.h"

#include "Config/AppConstants.h"
#include "Logging/Logger.h"
#include "Utilities/FireAndForget.h"

#include <QMetaObject>
#include <QPointer>

namespace quorvik {

namespace {

const Logger& pasteTargetLog()
{
    static const Logger logger(LogCategory::pasteTarget);
    return logger;
}

} // namespace

// Only an absent apiKey falls back to the built-in one; an empty string is kept as given. The
// token source and HTTP client are references and must outlive the reporter.
PasteTargetReporter::PasteTargetReporter(QUrl endpoint, TokenSource& tokenSource, BackendHTTP& http,
    std::optional<QString> apiKey, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_tokenSource(tokenSource)
    , m_http(http)
    , m_apiKey(apiKey ? std::move(*apiKey) : AppConstants::supabaseAnonKey())
    , m_timeout(timeout)
{
}

PasteTargetReporter::~PasteTargetReporter() = default;

void PasteTargetReporter::report(const PasteTargetReportBody& body)
{
    // The lambda copies the body because the caller's reference may be gone by the time the event
    // loop runs it.
    QMetaObject::invokeMethod(
        this, [this, body] { fireAndForget(submitNow(body)); }, Qt::QueuedConnection);
}

QCoro::Task<> PasteTargetReporter::submitNow(PasteTargetReportBody body)
{
    // Members may be used after a wait only once this pointer has been tested.
    QPointer<PasteTargetReporter> self(this);
    const std::optional<QString> token = co_await m_tokenSource.currentAccessToken();
    if (!self)
        co_return;
    if (!token || token->isEmpty()) {
        pasteTargetLog().debug("Paste target report skipped — no token");
        co_return;
    }
    HttpRequest request = HttpRequest::post(m_endpoint, {}, {})
                              .withJson(body.toJson())
                              .withBearerToken(*token)
                              .withHeader("apikey", m_apiKey.toUtf8())
                              .withTimeout(m_timeout);
    const HttpResult result = co_await m_http.send(std::move(request));
    // A reporter destroyed during the transfer ends quietly, with no log line for the outcome.
    if (!self)
        co_return;
    if (!result) {
        // A cancelled transfer is not logged as a failure.
        if (result.error().code != NetworkError::Cancelled)
            pasteTargetLog().error("Paste target report failed: %1", result.error().description);
        co_return;
    }
    if (!result->isSuccess())
        pasteTargetLog().error("Paste target report rejected: HTTP %1", result->status);
}

} // namespace quorvik
