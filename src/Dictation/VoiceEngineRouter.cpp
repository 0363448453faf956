#include "Dictation/VoiceEngineRouter.h"

namespace quorvik::VoiceEngineRouter {

DictationRoute route(VoiceEngine selected, bool appleSpeechReady, bool parakeetReady)
{
    if (selected == VoiceEngine::appleSpeech && appleSpeechReady)
        return DictationRoute::appleSpeech;
    if (selected == VoiceEngine::parakeet && parakeetReady)
        return DictationRoute::parakeet;
    return DictationRoute::cloud;
}

bool shouldPrewarmCloud(VoiceEngine selected, bool appleSpeechReady, bool parakeetReady)
{
    return route(selected, appleSpeechReady, parakeetReady) == DictationRoute::cloud;
}

} // namespace quorvik::VoiceEngineRouter
