#pragma once

#include "OnDevice/SystemRecognizer/SpeechAssetInventory.h"

#include <QCoroSignal>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

namespace quorvik::test {

// An installation that ends when the test releases it, with the outcome it was given.
class FakeSpeechAssetInstallation : public QObject, public SpeechAssetInstallation {
    Q_OBJECT
public:
    double fraction = 0;
    tl::expected<void, QString> outcome;
    // Called when the install is released, before it returns (the status it leaves).
    std::function<void()> onInstalled;
    bool running = false;

    QCoro::Task<tl::expected<void, QString>> downloadAndInstall() override
    {
        running = true;
        co_await qCoro(this, &FakeSpeechAssetInstallation::released);
        running = false;
        if (onInstalled)
            onInstalled();
        const auto result = outcome;
        co_return result;
    }
    double fractionCompleted() const override { return fraction; }

    void release() { emit released(); }

signals:
    void released();
};

// A model inventory whose answers the test scripts; it records what it was asked.
class FakeSpeechAssetInventory : public SpeechAssetInventory {
public:
    bool available = true;
    // locale asked → the equivalent answered; a locale not listed has none.
    QHash<QString, QString> equivalents { { QStringLiteral("en-US"), QStringLiteral("en-US") } };
    Status currentStatus = Status::supported;
    // The request's answer: an installation, none (nothing to install), or an error.
    tl::expected<std::shared_ptr<SpeechAssetInstallation>, QString> request;

    QStringList localeQueries;
    QStringList statusQueries;
    QStringList requestQueries;
    int calls() const { return int(localeQueries.size() + statusQueries.size() + requestQueries.size()); }

    bool isAvailable() const override { return available; }
    QCoro::Task<std::optional<QString>> supportedLocale(QString locale) override
    {
        localeQueries.append(locale);
        std::optional<QString> answer;
        if (equivalents.contains(locale))
            answer = equivalents.value(locale);
        co_return answer;
    }
    QCoro::Task<Status> status(QString locale) override
    {
        statusQueries.append(locale);
        const Status answer = currentStatus;
        co_return answer;
    }
    QCoro::Task<tl::expected<std::shared_ptr<SpeechAssetInstallation>, QString>> assetInstallationRequest(
        QString locale) override
    {
        requestQueries.append(locale);
        const auto answer = request;
        co_return answer;
    }
};

} // namespace quorvik::test
