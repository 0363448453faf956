/*
 * Carries a recording through a fixed sequence: get the token, shrink the audio, build the form,
 * post it with at most one retry, then turn the status into a response or an error. The coroutines
 * can outlive the service, so transcribe and runWarmUp keep a QPointer and test it after each
 * co_await before they touch a member. Warm-up and the first upload attempt share the m_http
 * session, while a retry uses one of its own. Cancellation is looked at between the steps.
 */
#include "Transcription/TranscriptionService.h"

#include "Account/TokenSource.h"
#include "Backend/ErrorEnvelope.h"
#include "Backend/LogRedaction.h"
#include "Backend/MultipartBody.h"
#include "Backend/SendableAppID.h"
#include "Utilities/FireAndForget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace quorvik {

namespace {

// Foundation's code for a failed name lookup; our HTTP layer reports CannotFindHost
// instead, but a lookup failure is as transient as that.
constexpr int kDNSLookupFailed = -1006;

// An end before the start gives 0, never a negative time. Part milliseconds are cut off, so 1.9 ms
// gives 1.
qint64 millisecondsSince(ContinuousInstant start, ContinuousInstant end)
{
    return std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
}

// Packs a whole list into one form field: the words um and uh become ["um","uh"], without spaces
// or line breaks.
QByteArray compactJson(const QStringList& list)
{
    return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
}

} // namespace

// The token source is held by reference and must outlive the service. The session gets the
// resource limit here; the request and warm-up limits are set on each request instead.
TranscriptionService::TranscriptionService(
    QUrl endpoint, TokenSource& tokenSource, Timeouts timeouts, Now now, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_tokenSource(tokenSource)
    , m_timeouts(timeouts)
    , m_now(std::move(now))
    , m_http(std::make_unique<BackendHTTP>(timeouts.resource))
{
}

TranscriptionService::~TranscriptionService() = default;

// Optional values that are absent get no field at all, while the cleanup and filler word switches
// are written in both states, as 1 or 0.
QByteArray TranscriptionService::buildMultipart(const QByteArray& boundary, const TranscriptionRequest& request)
{
    MultipartBody body(boundary);
    body.addFile("audio", TranscriptionAudioFormats::fileName(request.audioFormat),
        TranscriptionAudioFormats::contentType(request.audioFormat), request.audio);
    if (request.durationMs)
        body.addField("duration_ms", QByteArray::number(qint64(*request.durationMs)));
    if (request.clientRecordingId)
        body.addField("clientRecordingId", request.clientRecordingId->toByteArray(QUuid::WithoutBraces).toUpper());
    if (const auto appID = SendableAppID::filtered(request.appBundleID))
        body.addField("app_bundle_id", appID->toUtf8());
    body.addField("cleanup", request.cleanupEnabled ? "1" : "0");
    body.addField("filler_words_enabled", request.fillerWordsEnabled ? "1" : "0");
    // With filler words off the list is held back even if the request carries one. With them on
    // and an empty list, only the switch goes out.
    if (request.fillerWordsEnabled && !request.fillerWords.isEmpty())
        body.addField("filler_words", compactJson(request.fillerWords));
    if (!request.vocabulary.isEmpty())
        body.addField("vocabulary", compactJson(request.vocabulary));
    return body.finished();
}

// Sees transport failures only. An HTTP answer such as a 502 is a successful HttpResult, so it
// does not lead to a retry.
bool TranscriptionService::shouldRetry(const NetworkError& error)
{
    switch (error.code) {
    case NetworkError::TimedOut:
    case NetworkError::NetworkConnectionLost:
    case NetworkError::CannotConnectToHost:
    case NetworkError::CannotFindHost:
    case kDNSLookupFailed:
    case NetworkError::NotConnectedToInternet:
        return true;
    default:
        return false;
    }
}

void TranscriptionService::warmUp()
{
    if (m_warmUpInFlight)
        return;
    // Set before the coroutine starts, because a QCoro task runs at once up to its first
    // suspension and may even finish there. Set afterwards, the flag could stay true and block
    // every later warm-up.
    m_warmUpInFlight = true;
    fireAndForget(runWarmUp()); // it holds the service only weakly
}

QCoro::Task<> TranscriptionService::runWarmUp()
{
    QPointer<TranscriptionService> self(this);
    // Taken before the token is asked for, so the logged time covers a token refresh as well as
    // the request.
    const ContinuousInstant start = m_now();
    // Asked only so that a token about to expire is refreshed before the upload.
    (void)co_await m_tokenSource.currentAccessToken();
    if (!self)
        co_return;
    // Goes through m_http, the session of the first upload attempt, so that a connection opened
    // here can be reused.
    HttpRequest request = HttpRequest::make("OPTIONS", m_endpoint);
    request.withTimeout(m_timeouts.warmUp);
    const HttpResult result = co_await m_http->send(std::move(request));
    if (!self)
        co_return;
    // Any HTTP status counts as done; only a transport failure takes the other branch.
    if (result)
        m_log.debug("Warm-up done in %1 ms (OPTIONS %2)", millisecondsSince(start, m_now()), result->status);
    else
        m_log.debug("Warm-up failed (ignored): %1", result.error().description);
    // Reached after success and failure alike, so the next warmUp can run. If the service has
    // gone, the flag went with it.
    m_warmUpInFlight = false;
}

QCoro::Task<HttpResult> TranscriptionService::sendWithTransientRetry(HttpRequest request, HttpCancellation cancellation)
{
    // The request is not moved here, since the retry below needs it whole.
    HttpResult first = co_await m_http->send(request, cancellation);
    // An answer of any status ends the call. The cancellation is tested too, so that a cancelled
    // upload is not sent again when its failure looks transient.
    if (first || cancellation.isCancelled() || !shouldRetry(first.error()))
        co_return first;
    m_log.error("Retrying transient transcription transport error: %1", first.error().description);
    // A session of its own, so the retry opens a new connection; it goes with this call.
    BackendHTTP fresh(m_timeouts.resource);
    // The second result is final, whatever it is. Each attempt has its own limits, so with the
    // default resource limit of 120 seconds the two may take up to 240.
    HttpResult second = co_await fresh.send(std::move(request), cancellation);
    co_return second;
}

QCoro::Task<tl::expected<TranscriptionResponse, TranscriptionError>> TranscriptionService::transcribe(
    TranscriptionRequest request, HttpCancellation cancellation)
{
    QPointer<TranscriptionService> self(this);
    const std::optional<QString> token = co_await m_tokenSource.currentAccessToken();
    if (!self)
        co_return tl::unexpected(TranscriptionError::cancelled());
    // An empty token is treated like a missing one, so no request goes out without credentials.
    if (!token || token->isEmpty()) {
        m_log.error("No access token available");
        co_return tl::unexpected(TranscriptionError::notAuthenticated());
    }
    // Tested before the encoding, so that a cancel during the token fetch saves that work.
    if (cancellation.isCancelled()) {
        m_log.info("Transcription cancelled before sending");
        co_return tl::unexpected(TranscriptionError::cancelled());
    }

    // A WAV goes up as M4A: an eighth of the bytes to send, and the backend takes both.
    const qsizetype givenBytes = request.audio.size();
    const ContinuousInstant encodeStart = m_now();
    auto compacting = TranscriptionAudioFormats::smallestUpload(request.audio, request.audioFormat);
    TranscriptionAudioFormats::Upload upload = co_await compacting;
    if (!self)
        co_return tl::unexpected(TranscriptionError::cancelled());
    if (cancellation.isCancelled()) {
        m_log.info("Transcription cancelled before sending");
        co_return tl::unexpected(TranscriptionError::cancelled());
    }
    if (upload.reencoded) {
        m_log.info("Upload re-encoded as M4A: %1 -> %2 bytes in %3 ms", qint64(givenBytes), qint64(upload.audio.size()),
            millisecondsSince(encodeStart, m_now()));
    }
    // Audio and format must change together: buildMultipart derives the file name and content type
    // from the format.
    request.audio = std::move(upload.audio);
    request.audioFormat = upload.format;

    // The same boundary has to appear in the body and in the content type header, or the server
    // cannot split the parts.
    const QByteArray boundary = MultipartBody::makeBoundary();
    HttpRequest http
        = HttpRequest::post(m_endpoint, buildMultipart(boundary, request), "multipart/form-data; boundary=" + boundary);
    http.withBearerToken(*token).withTimeout(m_timeouts.request);

    // Started after the encoding, so elapsedMs covers the upload and its answer, with a retry if
    // there was one.
    const ContinuousInstant start = m_now();
    const HttpResult result = co_await sendWithTransientRetry(std::move(http), cancellation);
    if (!self)
        co_return tl::unexpected(TranscriptionError::cancelled());
    if (!result) {
        const NetworkError& error = result.error();
        // A cancel can surface as another failure, such as a timeout, so the cancellation is asked
        // as well as the code. A good answer that arrives despite a cancel is still returned.
        if (error.code == NetworkError::Cancelled || cancellation.isCancelled()) {
            m_log.info("Transcription cancelled");
            co_return tl::unexpected(TranscriptionError::cancelled());
        }
        // The code is added to the text: "lookup failed" with code -1006 becomes "lookup failed
        // [-1006]".
        const QString message = error.description + QStringLiteral(" [") + QString::number(error.code) + u']';
        m_log.error("Network error: %1", message);
        co_return tl::unexpected(TranscriptionError::network(message));
    }
    const qint64 elapsedMs = millisecondsSince(start, m_now());

    const HttpAnswer& answer = *result;
    // Only 200 is read as a transcript; other 2xx statuses fall to the default branch as failures.
    switch (answer.status) {
    case 200: {
        auto decoded = TranscriptionResponse::decode(answer.body);
        // The log gets a redacted reason and the body's size, while the caller gets the full
        // description.
        if (!decoded) {
            m_log.error("Decode failed: %1 bytes=%2", LogRedaction::decodingFailure(decoded.error()),
                qint64(answer.body.size()));
            co_return tl::unexpected(TranscriptionError::decodingFailed(decoded.error().description()));
        }
        m_log.info("Transcribed in %1 ms via %2, cleaned=%3", elapsedMs, LogRedaction::serverWord(decoded->engine),
            decoded->cleaned);
        // Decoding proves only the shape of the answer. TranscriptionResponseValidation::accepts
        // is not called here, so the caller has to apply it before delivering the text.
        co_return std::move(*decoded);
    }
    case 502:
        m_log.error("502 provider failure: %1", LogRedaction::bodySummary(answer.body));
        co_return tl::unexpected(TranscriptionError::providerFailure(
            ErrorEnvelope::message(answer.body, QStringLiteral("all providers failed"))));
    default:
        m_log.error("%1", BackendFailure::statusLogLine(answer.status, answer.body));
        co_return tl::unexpected(TranscriptionError(BackendFailure::ofStatus(answer.status, answer.body)));
    }
}

} // namespace quorvik
