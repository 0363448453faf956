/*
 * Sends one clean-up request and turns whatever comes back into an accepted response or a typed
 * error. A call gets a token, posts the request, reads the server's trace, then goes through
 * status, decoding and validation, leaving at the first that fails. The trace draft is filled
 * along the way and finished with the outcome at each of those exits. A separate warm-up refreshes
 * the session and contacts the endpoint beforehand.
 */
#include "Transcription/CleanupService.h"

#include "Account/TokenSource.h"
#include "Backend/ErrorEnvelope.h"
#include "Transcription/CleanupResponseValidation.h"
#include "Utilities/FireAndForget.h"

#include <QPointer>

namespace quorvik {

// A null session is replaced by the default one, so the calls below can use m_session unchecked.
CleanupService::CleanupService(QUrl endpoint, TokenSource& tokenSource, std::unique_ptr<BackendHTTP> session,
    TraceObserver traceObserver, Timeouts timeouts, Now now, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_tokenSource(tokenSource)
    , m_session(session ? std::move(session) : makeSession())
    , m_traceObserver(std::move(traceObserver))
    , m_timeouts(timeouts)
    , m_now(std::move(now))
{
}

CleanupService::~CleanupService() = default;

std::unique_ptr<BackendHTTP> CleanupService::makeSession()
{
    return std::make_unique<BackendHTTP>(resourceTimeout);
}

void CleanupService::warmUp()
{
    if (m_warmUpInFlight)
        return;
    // Set before the start, because the coroutine runs at once up to its first suspension. Were it
    // to finish straight away, setting the flag afterwards would leave it stuck on and block later
    // warm-ups.
    m_warmUpInFlight = true;
    fireAndForget(runWarmUp()); // it holds the service only weakly
}

QCoro::Task<> CleanupService::runWarmUp()
{
    QPointer<CleanupService> self(this);
    // Asked only so that a session about to expire is refreshed; the token is not sent.
    (void)co_await m_tokenSource.currentAccessToken();
    // The service may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    HttpRequest request = HttpRequest::make("OPTIONS", m_endpoint);
    request.withTimeout(m_timeouts.warmUp);
    (void)co_await m_session->send(std::move(request));
    // The result of the request is ignored, so a failed warm-up also clears the flag and a later
    // one can try again.
    if (self)
        m_warmUpInFlight = false;
}

void CleanupService::emitTrace(const CleanupCallTrace& trace) const
{
    const LogSeverity level
        = trace.outcome.kind == CleanupCallOutcome::Kind::accepted ? LogSeverity::info : LogSeverity::error;
    m_log.write(level, QStringLiteral("%1"), trace.logLine());
    if (m_traceObserver)
        m_traceObserver(trace);
}

// The request and the cancellation are taken by value: the coroutine frame must own them across
// its suspensions.
QCoro::Task<tl::expected<CleanupResponse, CleanupError>> CleanupService::cleanup(
    CleanupRequest request, HttpCancellation cancellation)
{
    using Outcome = CleanupCallOutcome;
    QPointer<CleanupService> self(this);
    CleanupCallTrace::Draft draft(request);
    const ContinuousInstant start = m_now();

    const std::optional<QString> token = co_await m_tokenSource.currentAccessToken();
    if (!self)
        co_return tl::unexpected(CleanupError::cancelled());
    draft.tokenMs = CleanupCallTrace::milliseconds(m_now() - start);
    // An empty token counts as no token, and nothing is sent.
    if (!token || token->isEmpty()) {
        emitTrace(draft.finished(Outcome::of(Outcome::Kind::notAuthenticated)));
        co_return tl::unexpected(CleanupError::notAuthenticated());
    }

    HttpRequest http = HttpRequest::post(m_endpoint, request.encoded(), "application/json");
    http.withBearerToken(*token).withTimeout(m_timeouts.request);

    const ContinuousInstant sent = m_now();
    const HttpResult result = co_await m_session->send(std::move(http), cancellation);
    if (!self)
        co_return tl::unexpected(CleanupError::cancelled());
    // Timed from the send, not from the start: a token after 200 ms and an answer at 1100 ms give
    // 200 for tokenMs and 900 here.
    draft.rttMs = CleanupCallTrace::milliseconds(m_now() - sent);

    if (!result) {
        const Outcome outcome = Outcome::transport(result.error());
        emitTrace(draft.finished(outcome));
        // A cancel is the caller's, not a network failure: it must never be retried.
        if (outcome.kind == Outcome::Kind::cancelled)
            co_return tl::unexpected(CleanupError::cancelled());
        co_return tl::unexpected(CleanupError::network(result.error().description));
    }

    const HttpAnswer& answer = *result;
    draft.status = answer.status;
    // Read before the status is examined, so the traces of refused calls carry the server's fields
    // too.
    draft.server = CleanupServerTrace::parse(answer.body);
    switch (answer.status) {
    case 200:
        break;
    case 502:
        emitTrace(draft.finished(Outcome::http(502, draft.server.fallbackReason)));
        // The fallback reason travels with the error because CleanupRetryPolicy::classify needs it
        // to tell a transient failure from bad output.
        co_return tl::unexpected(CleanupError::providerFailure(
            ErrorEnvelope::message(answer.body, QStringLiteral("cleanup failed")), draft.server.fallbackReason));
    default: {
        const BackendFailure failure = BackendFailure::ofStatus(answer.status, answer.body);
        emitTrace(draft.finished(Outcome::refusal(failure, draft.server.fallbackReason)));
        co_return tl::unexpected(CleanupError(failure));
    }
    }

    auto decoded = CleanupResponse::decode(answer.body);
    if (!decoded) {
        emitTrace(draft.finished(Outcome::of(Outcome::Kind::decodeFailed)));
        co_return tl::unexpected(CleanupError::decodingFailed(decoded.error().description()));
    }
    CleanupResponse response = std::move(*decoded);
    // The trace records which rule failed; the caller learns only that the output was incomplete,
    // which the retry policy treats as bad output.
    if (const auto reason = CleanupResponseValidation::rejectionReason(response, request)) {
        emitTrace(draft.finished(Outcome::rejected(reason), response.cleaned));
        co_return tl::unexpected(CleanupError::incompleteOutput());
    }
    const CleanupCallTrace trace = draft.finished(Outcome::of(Outcome::Kind::accepted), response.cleaned);
    // The response gets the same trace that is emitted, so the two can't differ.
    response.callTrace = trace;
    emitTrace(trace);
    co_return response;
}

} // namespace quorvik
