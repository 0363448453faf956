#include "Assistant/Reports/TranscriptionQualityReporter.h"

#include "Config/AppConstants.h"
#include "Logging/Logger.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/StrictJsonDecoding.h"

#include <QCoro/QCoroTimer>
#include <QMetaObject>
#include <QPointer>

namespace quorvik {

namespace {

const Logger& qualityLog()
{
    static const Logger logger(LogCategory::quality);
    return logger;
}

QCoro::Task<> timerSleep(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
}

} // namespace

TranscriptionQualityReporter::TranscriptionQualityReporter(QUrl endpoint, TokenSource& tokenSource, BackendHTTP& http,
    std::chrono::milliseconds retryDelay, Sleep sleep, std::optional<QString> apiKey, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_tokenSource(tokenSource)
    , m_http(http)
    , m_retryDelay(retryDelay)
    , m_sleep(sleep ? std::move(sleep) : Sleep(timerSleep))
    , m_apiKey(apiKey ? std::move(*apiKey) : AppConstants::supabaseAnonKey())
{
}

TranscriptionQualityReporter::~TranscriptionQualityReporter() = default;

void TranscriptionQualityReporter::report(const QUuid& clientRecordingId, AdminTranscriptionQualityCategory category,
    const std::optional<QString>& reason, std::optional<qint64> durationMs, const std::optional<QString>& engine)
{
    TranscriptionQualityReportBody body { clientRecordingId, category, reason, durationMs, engine };
    // Queued on this object: a reporter gone before the call runs sends nothing.
    QMetaObject::invokeMethod(
        this, [this, body] { fireAndForget(submit(body, true)); }, Qt::QueuedConnection);
}

QCoro::Task<> TranscriptionQualityReporter::submitNow(TranscriptionQualityReportBody body)
{
    // Named first: g++ 12 destroys a temporary argument of an awaited call twice.
    auto submitting = submit(std::move(body), true);
    co_await submitting;
}

QCoro::Task<> TranscriptionQualityReporter::submit(TranscriptionQualityReportBody body, bool allowDeferredRetry)
{
    if (body.category == AdminTranscriptionQualityCategory::success)
        co_return;
    QPointer<TranscriptionQualityReporter> self(this);
    const std::optional<QString> token = co_await m_tokenSource.currentAccessToken();
    if (!self)
        co_return;
    if (!token || token->isEmpty()) {
        qualityLog().debug("Quality report skipped — no token");
        co_return;
    }
    HttpRequest request = HttpRequest::post(m_endpoint, {}, {})
                              .withJson(body.toJson())
                              .withBearerToken(*token)
                              .withHeader("apikey", m_apiKey.toUtf8())
                              .withTimeout(std::chrono::seconds(60));
    const HttpResult result = co_await m_http.send(std::move(request));
    if (!self)
        co_return;
    if (!result) {
        if (result.error().code != NetworkError::Cancelled)
            qualityLog().error("Quality report failed: %1", result.error().description);
        co_return;
    }
    // Read whatever the status; an answer that is not the expected JSON ends it.
    const auto object = StrictJson::parseObject(result->body);
    if (!object)
        co_return;
    const auto ignored = StrictJson::optionalString(*object, QStringLiteral("ignored"), {});
    const auto deferred = StrictJson::optionalBool(*object, QStringLiteral("deferred"), {});
    if (!ignored || !deferred)
        co_return;
    if (*ignored == QStringLiteral("admin_override")) {
        qualityLog().info("Quality report ignored — admin override");
        co_return;
    }
    if (!allowDeferredRetry || *deferred != true)
        co_return;
    const Sleep sleep = m_sleep;
    co_await sleep(m_retryDelay);
    if (!self)
        co_return;
    // Named first: g++ 12 destroys a temporary argument of an awaited call twice.
    auto resend = submit(std::move(body), false);
    co_await resend;
}

} // namespace quorvik
