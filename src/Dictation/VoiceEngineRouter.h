#pragma once

#include "Dictation/DictationRoute.h"
#include "OnDevice/VoiceEngine.h"

namespace quorvik {

// Which route the next capture takes for the user's engine choice and the on-device
// models' readiness.
namespace VoiceEngineRouter {

// An on-device engine only when it is selected and its model is ready (for Parakeet: ready
// with a loaded transcriber); every other case, a model downloading, loading or failed
// included, goes to the cloud.
DictationRoute route(VoiceEngine selected, bool appleSpeechReady, bool parakeetReady);

// Whether a live socket should be kept prepared: exactly when the next capture would go
// to the cloud.
bool shouldPrewarmCloud(VoiceEngine selected, bool appleSpeechReady, bool parakeetReady);

} // namespace VoiceEngineRouter

} // namespace quorvik
