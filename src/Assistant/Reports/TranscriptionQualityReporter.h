#pragma once

#include "Account/TokenSource.h"
#include "Assistant/Reports/TranscriptionQualityReportBody.h"
#include "Assistant/Reports/TranscriptionQualityReporting.h"
#include "Backend/BackendHTTP.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>

namespace quorvik {

// Sends quality reports to the backend's report function. Each report is its own
// background task on the main thread, started by a queued call so that `report`
// returns before anything (the token included) is asked for, and a reporter destroyed
// first sends nothing. The answer is read whatever its status: "ignored" set to
// "admin_override" ends the report; "deferred" true sends it once more after
// `retryDelay` with a fresh token.
class TranscriptionQualityReporter : public QObject, public TranscriptionQualityReporting {
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // `sleep` waits the retry delay (QCoro's timer when empty); `apiKey` defaults to
    // the build's anonymous key.
    TranscriptionQualityReporter(QUrl endpoint, TokenSource& tokenSource, BackendHTTP& http,
        std::chrono::milliseconds retryDelay = std::chrono::seconds(2), Sleep sleep = {},
        std::optional<QString> apiKey = std::nullopt, QObject* parent = nullptr);
    ~TranscriptionQualityReporter() override;

    void report(const QUuid& clientRecordingId, AdminTranscriptionQualityCategory category,
        const std::optional<QString>& reason = std::nullopt, std::optional<qint64> durationMs = std::nullopt,
        const std::optional<QString>& engine = std::nullopt) override;
    // One report with its one allowed resend, awaited (what `report` runs in the background).
    QCoro::Task<> submitNow(TranscriptionQualityReportBody body);

private:
    QCoro::Task<> submit(TranscriptionQualityReportBody body, bool allowDeferredRetry);

    QUrl m_endpoint;
    TokenSource& m_tokenSource;
    BackendHTTP& m_http;
    std::chrono::milliseconds m_retryDelay;
    Sleep m_sleep;
    QString m_apiKey;
};

} // namespace quorvik
