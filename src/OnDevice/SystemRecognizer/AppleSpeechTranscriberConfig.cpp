/*
 * Picks the recogniser's locale by asking the inventory up to twice, first for the user's own
 * English variant and then for the fallback, and passes on the model status the inventory reports.
 */
#include "OnDevice/SystemRecognizer/AppleSpeechTranscriberConfig.h"

#include <QLocale>

namespace quorvik {

QCoro::Task<std::optional<QString>> AppleSpeechTranscriberConfig::resolveLocale(
    SpeechAssetInventory& inventory, QString currentLocale)
{
    const QLocale current(currentLocale);
    const bool english = !currentLocale.isEmpty() && current.language() == QLocale::English;
    if (english) {
        auto asking = inventory.supportedLocale(currentLocale);
        const std::optional<QString> own = co_await asking;
        if (own)
            co_return own;
    }
    // Reached by an empty or non-English name as well as by an English variant without an
    // equivalent: "de-DE" asks once, an unmatched "en-GB" twice.
    auto askingFallback = inventory.supportedLocale(fallbackLocale);
    const std::optional<QString> fallback = co_await askingFallback;
    co_return fallback;
}

QCoro::Task<SpeechAssetInventory::Status> AppleSpeechTranscriberConfig::assetStatus(
    SpeechAssetInventory& inventory, QString locale)
{
    auto asking = inventory.status(locale);
    const SpeechAssetInventory::Status status = co_await asking;
    co_return status;
}

} // namespace quorvik
