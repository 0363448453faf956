#pragma once

#include "Utilities/JsonDecoding.h"

#include "Config/BackendDeployment.h"
#include <QJsonValue>

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <array>
#include <cstddef>
#include <optional>

namespace quorvik {

// The transcription engine the user has chosen: the cloud (live streaming with batch
// fallback), the system's on-device recogniser, or the downloaded Parakeet model. The
// route one capture actually takes is DictationRoute.
enum class VoiceEngine { cloud, appleSpeech, parakeet };

namespace VoiceEngines {

inline constexpr std::array<VoiceEngine, 3> allCases { VoiceEngine::cloud, VoiceEngine::appleSpeech,
    VoiceEngine::parakeet };

// "cloud", "appleSpeech", "parakeet": stored under "voiceEngine.selected" as is.
QString rawValue(VoiceEngine engine);
// Exact, case-sensitive, whole string; anything else is no engine.
std::optional<VoiceEngine> fromRawValue(const QString& raw);
// Identifies a row in lists: the raw value.
inline QString id(VoiceEngine engine)
{
    return rawValue(engine);
}
// The voice-engine screen marks these as new.
bool isNew(VoiceEngine engine);

// --- presentation ---
// The name the screens show; the cloud's is the one the voice-engine warnings name.
QString displayName(VoiceEngine engine);
// The one line under the name in an engine's row; the cloud's says where its audio
// goes under this deployment.
QString subtitle(VoiceEngine engine, BackendDeployment deployment = BackendDeployment::hosted);
// The paragraph that describes the engine, the same way.
QString summary(VoiceEngine engine, BackendDeployment deployment = BackendDeployment::hosted);
// Where it runs, in a word ("Cloud", "Built-in", "On-device").
QString kindLabel(VoiceEngine engine);
// The languages it transcribes, in the order shown.
QStringList languages(VoiceEngine engine);
// Whole numbers meant as 0 ... 100.
int speedRating(VoiceEngine engine);
int accuracyRating(VoiceEngine engine);
// The model's credit line, when its licence asks for one.
std::optional<QString> attribution(VoiceEngine engine);
// Transcribes on this computer.
bool isOnDevice(VoiceEngine engine);

// JSON: the raw value as one string. A string naming no case is corrupted data, another
// type a type mismatch.
QJsonValue toJson(VoiceEngine engine);
[[nodiscard]] tl::expected<VoiceEngine, DecodingError> fromJson(const QJsonValue& value, const CodingPath& path = {});

} // namespace VoiceEngines

// By raw value, so that equal engines hash alike.
std::size_t qHash(VoiceEngine engine, std::size_t seed = 0) noexcept;

} // namespace quorvik
