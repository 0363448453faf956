#include "OnDevice/SystemRecognizer/AppleSpeechModelManager.h"

#include "OnDevice/SystemRecognizer/AppleSpeechTranscriberConfig.h"
#include "Utilities/FireAndForget.h"

#include <QLocale>
#include <QPointer>

#include <cmath>

namespace quorvik {

AppleSpeechModelManager::AppleSpeechModelManager(
    SpeechAssetInventory& inventory, Collaborators collaborators, QObject* parent)
    : AppleSpeechModelStatus(parent)
    , m_inventory(inventory)
    , m_collaborators(std::move(collaborators))
    , m_state(inventory.isAvailable() ? AppleSpeechModelState::checking() : AppleSpeechModelState::unsupportedOS())
{
    if (!m_collaborators.currentLocale)
        m_collaborators.currentLocale = [] { return QLocale::system().bcp47Name(); };
    if (!m_collaborators.sleep)
        m_collaborators.sleep = continuousSleep();
}

AppleSpeechModelManager::~AppleSpeechModelManager()
{
    *m_alive = false;
}

AppleSpeechModelState AppleSpeechModelManager::stateFor(SpeechAssetInventory::Status status)
{
    switch (status) {
    case SpeechAssetInventory::Status::unsupported:
        return AppleSpeechModelState::unsupportedLocale();
    case SpeechAssetInventory::Status::supported:
        return AppleSpeechModelState::notDownloaded();
    case SpeechAssetInventory::Status::downloading:
        return AppleSpeechModelState::downloading(0.0);
    case SpeechAssetInventory::Status::installed:
        return AppleSpeechModelState::ready();
    }
    return AppleSpeechModelState::notDownloaded();
}

void AppleSpeechModelManager::setState(AppleSpeechModelState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<> AppleSpeechModelManager::refresh()
{
    if (!m_inventory.isAvailable()) {
        setState(AppleSpeechModelState::unsupportedOS());
        co_return;
    }
    if (m_state.kind == AppleSpeechModelState::Kind::downloading)
        co_return;
    setState(AppleSpeechModelState::checking());
    const std::shared_ptr<bool> alive = m_alive;
    auto resolving = AppleSpeechTranscriberConfig::resolveLocale(m_inventory, m_collaborators.currentLocale());
    const std::optional<QString> locale = co_await resolving;
    if (!*alive)
        co_return;
    if (!locale) {
        m_log.info(QStringLiteral("PocketSphinx: no supported English locale"));
        setState(AppleSpeechModelState::unsupportedLocale());
        co_return;
    }
    m_locale = locale;
    auto asking = AppleSpeechTranscriberConfig::assetStatus(m_inventory, *locale);
    const SpeechAssetInventory::Status status = co_await asking;
    if (!*alive)
        co_return;
    setState(stateFor(status));
    m_log.info(QStringLiteral("PocketSphinx asset for %1: %2"), *locale, SpeechAssetInventory::description(status));
}

QCoro::Task<bool> AppleSpeechModelManager::install()
{
    if (!m_inventory.isAvailable()) {
        setState(AppleSpeechModelState::unsupportedOS());
        co_return false;
    }
    if (m_state.kind == AppleSpeechModelState::Kind::downloading)
        co_return false;
    // The system recogniser here needs no permission of its own: nothing to ask.
    const std::shared_ptr<bool> alive = m_alive;
    auto resolving = AppleSpeechTranscriberConfig::resolveLocale(m_inventory, m_collaborators.currentLocale());
    const std::optional<QString> resolved = co_await resolving;
    if (!*alive)
        co_return false;
    if (!resolved) {
        setState(AppleSpeechModelState::unsupportedLocale());
        co_return false;
    }
    const QString locale = *resolved;
    m_locale = locale;
    setState(AppleSpeechModelState::downloading(0.0));

    auto requesting = m_inventory.assetInstallationRequest(locale);
    const auto request = co_await requesting;
    if (!*alive)
        co_return false;
    if (!request) {
        m_log.error(QStringLiteral("PocketSphinx model install failed: %1"), request.error());
        setState(AppleSpeechModelState::failed(request.error()));
        co_return false;
    }
    if (const std::shared_ptr<SpeechAssetInstallation> installation = *request) {
        m_log.info(QStringLiteral("PocketSphinx: downloading model for %1"), locale);
        const auto watcherCancelled = std::make_shared<bool>(false);
        fireAndForget(watchProgress(installation, watcherCancelled));
        auto installing = installation->downloadAndInstall();
        const tl::expected<void, QString> installed = co_await installing;
        *watcherCancelled = true;
        if (!*alive)
            co_return false;
        if (!installed) {
            m_log.error(QStringLiteral("PocketSphinx model install failed: %1"), installed.error());
            setState(AppleSpeechModelState::failed(installed.error()));
            co_return false;
        }
    }
    auto asking = AppleSpeechTranscriberConfig::assetStatus(m_inventory, locale);
    const SpeechAssetInventory::Status status = co_await asking;
    if (!*alive)
        co_return false;
    if (status == SpeechAssetInventory::Status::installed) {
        setState(AppleSpeechModelState::ready());
        m_log.info(QStringLiteral("PocketSphinx model ready for %1"), locale);
        co_return true;
    }
    m_log.error(QStringLiteral("PocketSphinx model install finished but status is %1"),
        SpeechAssetInventory::description(status));
    setState(AppleSpeechModelState::failed(unfinishedInstallMessage));
    co_return false;
}

QCoro::Task<> AppleSpeechModelManager::watchProgress(
    std::shared_ptr<SpeechAssetInstallation> request, std::shared_ptr<bool> cancelled)
{
    // Holds the manager weakly: a manager gone meanwhile is not touched again.
    const QPointer<AppleSpeechModelManager> self(this);
    const Sleep sleep = m_collaborators.sleep;
    while (!*cancelled) {
        const double reported = request->fractionCompleted();
        const double fraction = std::isnan(reported) || reported < 0.0 ? 0.0 : std::min(reported, 1.0);
        if (self && self->m_state.kind == AppleSpeechModelState::Kind::downloading)
            self->setState(AppleSpeechModelState::downloading(fraction));
        auto sleeping = sleep(progressInterval);
        co_await sleeping;
    }
}

} // namespace quorvik
