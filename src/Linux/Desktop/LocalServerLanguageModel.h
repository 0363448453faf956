#pragma once

#include "Backend/BackendHTTP.h"
#include "Logging/Logger.h"
#include "Transcription/LanguageModel.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class UserDefaults;

// The language model of this computer: a local server that speaks the OpenAI-style
// chat API ("GET /v1/models", "POST /v1/chat/completions"), at the base URL in the
// setting "localModel.serverURL", using the model named by "localModel.model" (else the
// first one the server lists). Only a loopback IP address is accepted, so a transcript
// never leaves the computer this way: any other address leaves the model unavailable
// and nothing is sent. Availability is the last probe's answer; reading it starts a
// new probe in the background once that answer is 30 s old. Main thread only.
class LocalServerLanguageModel : public QObject, public LanguageModel {
    Q_OBJECT
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds probeInterval { 30 };
    static constexpr std::chrono::seconds probeTimeout { 2 };
    static constexpr std::chrono::seconds requestTimeout { 30 };

    explicit LocalServerLanguageModel(
        UserDefaults& settings, Now now = std::chrono::steady_clock::now, QObject* parent = nullptr);
    ~LocalServerLanguageModel() override;

    bool isConfigured() const override;
    LanguageModelAvailability availability() override;
    // Servers report no languages; the integrity check guards what comes back.
    bool supportsLocale(const QLocale&) const override { return true; }
    std::unique_ptr<LanguageModelSession> createSession(const QString& instructions) override;

    // Asks the server now and waits for its answer.
    QCoro::Task<> probe();
    bool isProbing() const { return m_probing; }

    // The base URL when it is one we may talk to: http(s) to 127.0.0.0/8 or ::1.
    static std::optional<QUrl> acceptedServerURL(const QString& setting);

signals:
    void probed();

private:
    friend class LocalServerSession;

    std::optional<QUrl> serverURL() const;
    std::optional<QString> settingModel() const;
    // A request went unanswered: the model is unavailable until the next probe says otherwise.
    void markUnreachable();

    const Logger m_log;
    UserDefaults& m_settings;
    const Now m_now;
    BackendHTTP m_http;

    struct Answer {
        QUrl server;
        std::optional<QString> settingModel;
        std::chrono::steady_clock::time_point at;
        LanguageModelAvailability availability;
        QString model; // the model id requests name
    };
    std::optional<Answer> m_answer;
    bool m_probing = false;
};

} // namespace quorvik
