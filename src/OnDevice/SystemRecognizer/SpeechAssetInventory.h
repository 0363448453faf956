#pragma once

#include <QCoroTask>
#include <QString>

#include <tl/expected.hpp>

#include <memory>
#include <optional>

namespace quorvik {

// The installation of a speech model that the inventory asked for.
class SpeechAssetInstallation {
public:
    virtual ~SpeechAssetInstallation() = default;
    // Returns once the model is installed, or with the user-facing reason it is not.
    [[nodiscard]] virtual QCoro::Task<tl::expected<void, QString>> downloadAndInstall() = 0;
    // 0 ... 1 as reported (not clamped: it may be anything).
    virtual double fractionCompleted() const = 0;
};

// What is installed of the system recogniser's models, and how to install them.
// Main thread.
class SpeechAssetInventory {
public:
    enum class Status { unsupported, supported, downloading, installed };

    virtual ~SpeechAssetInventory() = default;

    // "unsupported", "supported", "downloading", "installed", for log lines.
    static QString description(Status status);

    // False when this build has no system recogniser at all.
    virtual bool isAvailable() const = 0;
    // The recogniser's locale equivalent to a BCP 47 name ("en-GB"), or none.
    virtual QCoro::Task<std::optional<QString>> supportedLocale(QString locale) = 0;
    virtual QCoro::Task<Status> status(QString locale) = 0;
    // An installation to run, none when nothing needs installing, or the user-facing
    // reason none can be made.
    [[nodiscard]] virtual QCoro::Task<tl::expected<std::shared_ptr<SpeechAssetInstallation>, QString>>
    assetInstallationRequest(QString locale) = 0;
};

} // namespace quorvik
