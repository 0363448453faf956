/*
 * Turns a refresh request into one authenticated GET and publishes the decoded answer. Direct
 * calls and the debounce timer end in the same coroutine, which waits for a token and then for the
 * response. The service can be destroyed or overtaken during either wait, so a guarded pointer is
 * checked after each and a generation number decides whether the answer may still be stored.
 */
#include "Account/UsageService.h"

#include "Account/TokenSource.h"
#include "Backend/LogRedaction.h"

#include <QPointer>
#include <QTimeZone>
#include <QUrlQuery>

namespace quorvik {

UsageService::UsageService(QUrl endpoint, TokenSource& tokens, BackendHTTP& http,
    std::chrono::milliseconds refreshDebounce, std::unique_ptr<ContinuousTimer> debounceTimer, QObject* parent)
    : QObject(parent)
    , m_refreshDebounce(refreshDebounce)
    , m_debounceTimer(debounceTimer ? std::move(debounceTimer) : std::make_unique<ContinuousTimer>())
    , m_endpoint(std::move(endpoint))
    , m_http(http)
    , m_tokens(tokens)
{
    connect(m_debounceTimer.get(), &ContinuousTimer::timeout, this, [this] {
        // The guard is a parameter, not a capture: parameters are copied into the coroutine frame,
        // while captures would die with this temporary lambda at the first suspension.
        [](QPointer<UsageService> self) -> QCoro::Task<> {
            if (self)
                co_await self->refresh();
        }(QPointer<UsageService>(this));
    });
}

UsageService::~UsageService()
{
    m_cancellation.cancel();
}

QUrl UsageService::requestURL() const
{
    // setQuery() replaces any query the endpoint already carries.
    QUrl url = m_endpoint;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("tz"), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    query.addQueryItem(QStringLiteral("days"), QString::number(breakdownDays));
    url.setQuery(query);
    return url.isValid() ? url : m_endpoint;
}

QCoro::Task<> UsageService::refresh()
{
    auto refreshing = refresh(m_cancellation);
    co_await refreshing;
}

QCoro::Task<> UsageService::refresh(HttpCancellation cancellation)
{
    // A refresh started now outdates every earlier one, also while it waits for a token.
    const quint64 generation = ++m_generation;
    QPointer<UsageService> self(this);

    const std::optional<QString> token = co_await m_tokens.currentAccessToken();
    if (!self)
        co_return;
    // No request is counted yet, so leaving here needs no decrement. The generation has already
    // advanced, so an earlier answer still in flight is dropped anyway.
    if (!token || token->isEmpty()) {
        m_log.info(QStringLiteral("Usage refresh skipped \u2014 not signed in"));
        co_return;
    }

    setRefreshesInFlight(m_refreshesInFlight + 1);
    HttpRequest request = HttpRequest::get(requestURL());
    request.withBearerToken(*token).withTimeout(requestTimeout);
    // The service's own handle ends every request when the service goes; the caller's
    // ends only this one.
    if (HttpCancellationState* own = cancellation.state(); own != m_cancellation.state())
        QObject::connect(m_cancellation.state(), &HttpCancellationState::cancelled, own, [own] { own->cancel(); });
    auto sending = m_http.send(std::move(request), cancellation);
    const HttpResult result = co_await sending;
    if (!self)
        co_return;

    // Failures are logged even for an outdated refresh, because the generation is compared only
    // once an answer has decoded.
    if (!result) {
        if (result.error().code == NetworkError::Cancelled)
            m_log.debug(QStringLiteral("Usage fetch cancelled"));
        else
            m_log.error(QStringLiteral("Usage fetch failed: %1"), Public(result.error().description));
    } else if (result->status != 200) {
        m_log.error(
            QStringLiteral("Usage HTTP error: %1 %2"), result->status, Public(LogRedaction::bodySummary(result->body)));
    } else if (auto decoded = UsageStats::decode(result->body); !decoded) {
        // If refresh 1 answers after refresh 2 has started, 1 != 2 and its answer is dropped, even
        // if refresh 2 later fails.
        m_log.error(QStringLiteral("Usage fetch failed: %1"), Public(decoded.error().description()));
    } else if (generation != m_generation) {
        m_log.debug(QStringLiteral("Usage answer dropped \u2014 superseded"));
    } else {
        m_stats = std::move(*decoded);
        emit statsChanged();
        m_log.info(QStringLiteral("Usage refreshed: %1 words / %2s this month \u00b7 breakdown=%3 \u00b7 plan=%4"),
            m_stats->month.words, m_stats->month.seconds,
            Private(m_stats->daily ? QStringLiteral("yes") : QStringLiteral("no")),
            Public(m_stats->plan ? m_stats->plan->tier : QStringLiteral("none")));
    }
    // Success, failure and a dropped answer all arrive here, which balances the increment made
    // before sending.
    setRefreshesInFlight(m_refreshesInFlight - 1);
}

void UsageService::scheduleRefresh()
{
    m_debounceTimer->start(m_refreshDebounce);
}

void UsageService::replaceStats(std::optional<UsageStats> stats)
{
    m_debounceTimer->stop();
    // Requests in flight are not cancelled; they run on, still count as loading, and find their
    // generation outdated.
    ++m_generation;
    m_stats = std::move(stats);
    emit statsChanged();
}

void UsageService::setRefreshesInFlight(int count)
{
    // Going from 1 to 2 emits nothing; only 0 to 1 and 1 to 0 change the flag.
    const bool was = isLoading();
    m_refreshesInFlight = count;
    if (was != isLoading())
        emit isLoadingChanged();
}

} // namespace quorvik
