#pragma once

#include "Backend/BackendHTTP.h"
#include "Logging/Logger.h"
#include "Transcription/CleanupFormatting.h"
#include "Utilities/ContinuousClock.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvik {

class TokenSource;

// The time limits of the clean-up client.
struct CleanupTimeouts {
    std::chrono::milliseconds request { 30'000 }; // the longest silence of a call
    std::chrono::milliseconds warmUp { 10'000 };
};

// The client of the backend's clean-up function: one JSON request with the user's
// token, the answer accepted only when CleanupResponseValidation allows it, and
// exactly one CleanupCallTrace per call, logged and handed to the observer. Nothing
// is retried here (CleanupRetryPolicy decides that). Lives on the main thread.
class CleanupService : public QObject, public CleanupFormatting {
    Q_OBJECT
public:
    using TraceObserver = std::function<void(const CleanupCallTrace&)>;
    using Now = std::function<ContinuousInstant()>;

    static constexpr std::chrono::seconds resourceTimeout { 60 };

    using Timeouts = CleanupTimeouts;

    // `session` defaults to makeSession(); the container passes no observer.
    CleanupService(QUrl endpoint, TokenSource& tokenSource, std::unique_ptr<BackendHTTP> session = makeSession(),
        TraceObserver traceObserver = {}, Timeouts timeouts = {}, Now now = ContinuousClock::now,
        QObject* parent = nullptr);
    ~CleanupService() override;

    // A session whose transfers each end after 60 s.
    static std::unique_ptr<BackendHTTP> makeSession();

    void warmUp() override;
    [[nodiscard]] QCoro::Task<tl::expected<CleanupResponse, CleanupError>> cleanup(
        CleanupRequest request, HttpCancellation cancellation = {}) override;

    bool isWarmingUp() const { return m_warmUpInFlight; }

private:
    QCoro::Task<> runWarmUp();
    void emitTrace(const CleanupCallTrace& trace) const;

    const Logger m_log { LogCategory::cleanup };
    const QUrl m_endpoint;
    TokenSource& m_tokenSource;
    std::unique_ptr<BackendHTTP> m_session;
    const TraceObserver m_traceObserver;
    const Timeouts m_timeouts;
    const Now m_now;
    bool m_warmUpInFlight = false;
};

} // namespace quorvik
