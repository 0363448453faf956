/*
 * Reports whether PocketSphinx's American English model can serve a locale and whether it is
 * installed. supportedLocale turns a locale name into the exact string "en-US" or into nothing;
 * status and assetInstallationRequest compare with that string, so a name such as "en" has to go
 * through supportedLocale first.
 */
#include "Linux/Speech/PocketSphinxModelInventory.h"

#include <QLocale>

namespace quorvik {

namespace {

const QString americanEnglish = QStringLiteral("en-US");

} // namespace

PocketSphinxModelInventory::PocketSphinxModelInventory(PocketSphinxConfig config)
    : m_config(std::move(config))
{
}

bool PocketSphinxModelInventory::isAvailable() const
{
#ifdef QUORVIK_HAS_POCKETSPHINX
    return true;
#else
    return false;
#endif
}

QCoro::Task<std::optional<QString>> PocketSphinxModelInventory::supportedLocale(QString locale)
{
    // "en" alone means American English too.
    const QLocale asked(locale);
    std::optional<QString> answer;
    // "en" and "en_US" both lead to "en-US"; "en-GB" has another territory and gets no answer.
    if (!locale.isEmpty() && asked.language() == QLocale::English && asked.territory() == QLocale::UnitedStates)
        answer = americanEnglish;
    co_return answer;
}

QCoro::Task<SpeechAssetInventory::Status> PocketSphinxModelInventory::status(QString locale)
{
    if (locale != americanEnglish)
        co_return Status::unsupported;
    co_return m_config.isInstalled() ? Status::installed : Status::supported;
}

QCoro::Task<tl::expected<std::shared_ptr<SpeechAssetInstallation>, QString>>
PocketSphinxModelInventory::assetInstallationRequest(QString locale)
{
    using Result = tl::expected<std::shared_ptr<SpeechAssetInstallation>, QString>;
    // Success with a null pointer means there is nothing left to install. Another locale gets the
    // same error as a missing model.
    if (locale == americanEnglish && m_config.isInstalled())
        co_return Result(std::shared_ptr<SpeechAssetInstallation>());
    co_return Result(tl::unexpect, notInstalledMessage);
}

} // namespace quorvik
