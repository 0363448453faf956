#pragma once

#include "Account/TokenSource.h"
#include "Assistant/Reports/PasteTargetReporting.h"
#include "Backend/BackendHTTP.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

namespace quorvik {

// Sends paste-target reports to the backend's report function, one attempt each. A
// report starts with a queued call on the reporter, so `report` returns before the
// token is asked for and a reporter destroyed first sends nothing. Only the status
// of the answer is read: 2xx is silent, anything else one log line.
class PasteTargetReporter : public QObject, public PasteTargetReporting {
    Q_OBJECT
public:
    // `apiKey` defaults to the build's anonymous key.
    PasteTargetReporter(QUrl endpoint, TokenSource& tokenSource, BackendHTTP& http,
        std::optional<QString> apiKey = std::nullopt, std::chrono::milliseconds timeout = std::chrono::seconds(60),
        QObject* parent = nullptr);
    ~PasteTargetReporter() override;

    void report(const PasteTargetReportBody& body) override;
    // One attempt, awaited (what `report` runs in the background).
    QCoro::Task<> submitNow(PasteTargetReportBody body);

private:
    QUrl m_endpoint;
    TokenSource& m_tokenSource;
    BackendHTTP& m_http;
    QString m_apiKey;
    std::chrono::milliseconds m_timeout;
};

} // namespace quorvik
