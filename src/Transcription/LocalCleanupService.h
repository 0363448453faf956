#pragma once

#include "Logging/Logger.h"
#include "Transcription/CleanupFormatting.h"
#include "Transcription/LanguageModel.h"
#include "Transcription/LocalCleanupDeadline.h"
#include "Utilities/ContinuousSleep.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// Cleans up a raw transcript with a language model on this computer and answers as
// the cloud client does. Whenever the device can't or doesn't deliver in time (no model
// set up, unavailable, a previous generation still unwinding, 650 ms passed, a model
// error, a text that fails the integrity check) the unchanged request goes to the cloud
// client, whose response or error is the outcome. One pre-warmed session is kept ready
// (after warm-up and 250 ms after every generation) and serves exactly one request.
// Main thread only.
class LocalCleanupService : public QObject, public CleanupFormatting {
    Q_OBJECT
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr qint64 generationLimitMilliseconds = 650;
    static constexpr std::chrono::milliseconds preparationDelayAfterGeneration { 250 };

    // The states of the session cache.
    enum class SessionCache { empty, scheduled, prepared, generating };

    // `deadlineSleep` times the 650 ms limit, `preparationSleep` the delay before a
    // session is prepared; tests pass their own.
    LocalCleanupService(CleanupFormatting& cloudFallback, LanguageModel& model, Sleep deadlineSleep = continuousSleep(),
        Sleep preparationSleep = continuousSleep(), Now now = std::chrono::steady_clock::now,
        QObject* parent = nullptr);
    ~LocalCleanupService() override;

    void warmUp() override;
    [[nodiscard]] QCoro::Task<tl::expected<CleanupResponse, CleanupError>> cleanup(
        CleanupRequest request, HttpCancellation cancellation = {}) override;

    SessionCache sessionCache() const;

    // The instructions every session is created with (660 bytes).
    static const QString& instructions();
    // How every prompt begins, and what sessions are pre-warmed with.
    static const QString& promptPrefix();
    static QString prompt(const CleanupRequest& request);
    // ceil(1.25 × UTF-8 bytes) + 64, kept within 128 … 2048.
    static int maximumResponseTokens(const QString& text);

private:
    [[nodiscard]] QCoro::Task<tl::expected<CleanupResponse, CleanupError>> cloudResult(
        CleanupRequest request, HttpCancellation cancellation);
    [[nodiscard]] QCoro::Task<tl::expected<CleanupResponse, LocalGenerationFailure>> cleanupLocally(
        CleanupRequest request);

    void scheduleSessionPreparation(std::chrono::milliseconds delay);
    void prepareSessionIfNeeded();
    std::shared_ptr<LanguageModelSession> takePreparedSession();
    static QCoro::Task<> prepareAfter(
        QPointer<LocalCleanupService> self, HttpCancellation token, std::chrono::milliseconds delay, Sleep sleep);

    const Logger m_log;
    CleanupFormatting& m_cloudFallback;
    LanguageModel& m_model;
    const Sleep m_deadlineSleep;
    const Sleep m_preparationSleep;
    const Now m_now;

    std::unique_ptr<LanguageModelSession> m_preparedSession;
    // Set while a preparation waits; cancelling it makes that preparation end unused.
    std::optional<HttpCancellation> m_sessionPreparation;
    bool m_localGenerationInFlight = false;
};

} // namespace quorvik
