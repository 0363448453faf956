#pragma once

#include "Linux/Speech/PocketSphinxConfig.h"
#include "OnDevice/SystemRecognizer/SpeechAssetInventory.h"

namespace quorvik {

// The system recogniser's model as Debian installs it: American English only, installed
// when the model folder holds its three parts. Nothing can be downloaded: the package
// has to be installed by the user.
class PocketSphinxModelInventory : public SpeechAssetInventory {
public:
    static inline const QString notInstalledMessage
        = QStringLiteral("The English speech model is not installed. Install the package pocketsphinx-en-us.");

    explicit PocketSphinxModelInventory(PocketSphinxConfig config = {});

    bool isAvailable() const override;
    QCoro::Task<std::optional<QString>> supportedLocale(QString locale) override;
    QCoro::Task<Status> status(QString locale) override;
    QCoro::Task<tl::expected<std::shared_ptr<SpeechAssetInstallation>, QString>> assetInstallationRequest(
        QString locale) override;

private:
    const PocketSphinxConfig m_config;
};

} // namespace quorvik
