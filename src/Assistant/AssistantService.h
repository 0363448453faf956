#pragma once

#include "Account/TokenSource.h"
#include "Assistant/AssistantAnswering.h"
#include "Backend/BackendHTTP.h"

#include <QObject>
#include <QUrl>

#include <chrono>

namespace quorvik {

// The backend client for Ask: one POST of the trimmed question with the user's time
// zone and locale, a Bearer token asked for afresh each time, 30 s, no retry. Main
// thread; several calls may be in flight.
class AssistantService : public QObject, public AssistantAnswering {
    Q_OBJECT
public:
    // `http` is the shared session unless another is given.
    AssistantService(QUrl endpoint, TokenSource& tokenSource, BackendHTTP* http = nullptr,
        std::chrono::milliseconds timeout = std::chrono::seconds(30), QObject* parent = nullptr);

    [[nodiscard]] QCoro::Task<tl::expected<AssistantResult, AssistantError>> ask(QString question) override;

private:
    QUrl m_endpoint;
    TokenSource& m_tokenSource;
    BackendHTTP& m_http;
    std::chrono::milliseconds m_timeout;
};

} // namespace quorvik
