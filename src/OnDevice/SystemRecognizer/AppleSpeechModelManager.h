#pragma once

#include "Logging/Logger.h"
#include "OnDevice/OnDeviceModelStatus.h"
#include "OnDevice/SystemRecognizer/AppleSpeechModelState.h"
#include "OnDevice/SystemRecognizer/SpeechAssetInventory.h"
#include "Utilities/ContinuousSleep.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// The readiness of the system recogniser's English model for the whole process: the
// locale to transcribe in, whether its model is installed, and its installation on
// request with the progress. Loads nothing: each capture makes its own analysis.
// Every assignment of `state` is announced, also of an equal value. Main thread.
class AppleSpeechModelManager : public AppleSpeechModelStatus {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds progressInterval { 200 };
    static inline const QString unfinishedInstallMessage
        = QStringLiteral("The speech model did not finish installing. Try again.");

    struct Collaborators {
        // The user's locale as a BCP 47 name (the system's when not given).
        std::function<QString()> currentLocale;
        // The progress poll's sleep (continuousSleep when not given).
        Sleep sleep;
    };

    // `inventory` outlives the manager.
    explicit AppleSpeechModelManager(
        SpeechAssetInventory& inventory, Collaborators collaborators = {}, QObject* parent = nullptr);
    ~AppleSpeechModelManager() override;

    const AppleSpeechModelState& state() const { return m_state; }
    bool isReady() const override { return m_state.isReady(); }
    std::optional<QString> locale() const override { return m_locale; }

    // Resolves the locale again and publishes the state its model's status gives;
    // does nothing while an installation runs.
    QCoro::Task<> refresh();
    // Installs the model when needed, publishing progress; true when it is installed
    // at the end.
    QCoro::Task<bool> install();

private:
    static AppleSpeechModelState stateFor(SpeechAssetInventory::Status status);
    void setState(AppleSpeechModelState state);
    QCoro::Task<> watchProgress(std::shared_ptr<SpeechAssetInstallation> request, std::shared_ptr<bool> cancelled);

    const Logger m_log { LogCategory::appleSpeechModel };
    SpeechAssetInventory& m_inventory;
    Collaborators m_collaborators;
    AppleSpeechModelState m_state;
    std::optional<QString> m_locale;
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorvik
