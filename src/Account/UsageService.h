#pragma once

#include "Account/UsageFetching.h"
#include "Account/UsageStats.h"
#include "Backend/BackendHTTP.h"
#include "Logging/Logger.h"
#include "Utilities/ContinuousTimer.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvik {

class TokenSource;

// Fetches the signed-in user's usage statistics from the backend's usage function and
// publishes them with a loading flag. Failures only reach the log; the last statistics
// stay until replaceStats() clears them (the container does so at every user change).
//
// Each refresh and each replaceStats() starts a new generation, and only the answer of
// the current generation is published: a refresh that was overtaken by a later one, or
// that started for a user who has since gone, publishes nothing. `isLoading` stays true
// while any refresh is in flight. Lives on the main thread.
class UsageService final : public QObject, public UsageFetching {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
public:
    static constexpr std::chrono::seconds standardDebounce { 2 };
    static constexpr std::chrono::seconds requestTimeout { 60 };
    static constexpr int breakdownDays = 90;

    // `tokens` and `http` must outlive the service. The debounce timer defaults to one on
    // the clock that counts through sleep.
    UsageService(QUrl endpoint, TokenSource& tokens, BackendHTTP& http,
        std::chrono::milliseconds refreshDebounce = standardDebounce,
        std::unique_ptr<ContinuousTimer> debounceTimer = nullptr, QObject* parent = nullptr);
    ~UsageService() override;

    const std::optional<UsageStats>& stats() const override { return m_stats; }
    bool isLoading() const { return m_refreshesInFlight > 0; }

    // Fetches and publishes; never fails. Skipped, with the flag left alone, when signed out.
    QCoro::Task<> refresh() override;
    // The same, dropped when `cancellation` is cancelled: a screen that asked for the
    // figures cancels its own request when it goes, leaving everyone else's alone.
    QCoro::Task<> refresh(HttpCancellation cancellation);
    // Arranges one refresh after the debounce, replacing any arrangement still waiting.
    void scheduleRefresh();
    // Drops a waiting arrangement, outdates every refresh in flight and publishes `stats`.
    void replaceStats(std::optional<UsageStats> stats);

    // The endpoint with exactly the query items "tz" (the system's time zone) and "days" (90).
    QUrl requestURL() const;

signals:
    void statsChanged();
    void isLoadingChanged();

private:
    void setRefreshesInFlight(int count);

    Logger m_log { LogCategory::usage };
    std::optional<UsageStats> m_stats;
    int m_refreshesInFlight = 0;
    quint64 m_generation = 0;
    std::chrono::milliseconds m_refreshDebounce;
    std::unique_ptr<ContinuousTimer> m_debounceTimer;
    QUrl m_endpoint;
    BackendHTTP& m_http;
    TokenSource& m_tokens;
    HttpCancellation m_cancellation;
};

} // namespace quorvik
