#pragma once

#include "OnDevice/SystemRecognizer/SpeechAssetInventory.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quorvik {

// What the model manager and the capture share about the system recogniser: the
// English locale to transcribe in and the model's status for it.
namespace AppleSpeechTranscriberConfig {

inline const QString fallbackLocale = QStringLiteral("en-US");

// An English user keeps their variant when the recogniser has an equivalent of it;
// everyone else, and an English user without one, gets the equivalent of "en-US";
// none only when even that has none. `currentLocale` is a BCP 47 name ("en-GB").
QCoro::Task<std::optional<QString>> resolveLocale(SpeechAssetInventory& inventory, QString currentLocale);

QCoro::Task<SpeechAssetInventory::Status> assetStatus(SpeechAssetInventory& inventory, QString locale);

} // namespace AppleSpeechTranscriberConfig
} // namespace quorvik
