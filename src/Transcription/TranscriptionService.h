#pragma once

#include "Backend/BackendHTTP.h"
#include "Logging/Logger.h"
#include "Transcription/Transcribing.h"
#include "Utilities/ContinuousClock.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvik {

class TokenSource;

// The time limits of the batch transcription client.
struct TranscriptionTimeouts {
    // The longest silence of one attempt, and the limit of its whole transfer.
    std::chrono::milliseconds request { 30'000 };
    std::chrono::milliseconds resource { 120'000 };
    std::chrono::milliseconds warmUp { 10'000 };
};

// The client of the backend's batch transcription function: one multipart upload of
// a whole recording with the user's token, one immediate retry on a fresh connection
// after a transient transport failure, the status mapped to a TranscriptionError.
// Lives on the main thread.
class TranscriptionService : public QObject, public Transcribing {
    Q_OBJECT
public:
    using Now = std::function<ContinuousInstant()>;

    using Timeouts = TranscriptionTimeouts;

    TranscriptionService(QUrl endpoint, TokenSource& tokenSource, Timeouts timeouts = {},
        Now now = ContinuousClock::now, QObject* parent = nullptr);
    ~TranscriptionService() override;

    void warmUp() override;
    [[nodiscard]] QCoro::Task<tl::expected<TranscriptionResponse, TranscriptionError>> transcribe(
        TranscriptionRequest request, HttpCancellation cancellation = {}) override;

    bool isWarmingUp() const { return m_warmUpInFlight; }

    // The upload's body, byte for byte, for a boundary.
    static QByteArray buildMultipart(const QByteArray& boundary, const TranscriptionRequest& request);
    // Whether a transport failure is worth the one retry. Never a cancellation.
    static bool shouldRetry(const NetworkError& error);

private:
    QCoro::Task<> runWarmUp();
    [[nodiscard]] QCoro::Task<HttpResult> sendWithTransientRetry(HttpRequest request, HttpCancellation cancellation);

    const Logger m_log { LogCategory::transcribe };
    const QUrl m_endpoint;
    TokenSource& m_tokenSource;
    const Timeouts m_timeouts;
    const Now m_now;
    std::unique_ptr<BackendHTTP> m_http;
    bool m_warmUpInFlight = false;
};

} // namespace quorvik
