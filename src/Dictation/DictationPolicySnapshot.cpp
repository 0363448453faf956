/*
 * Reads the clean-up settings and the keyterms once into a policy handed back by value, so a
 * setting changed during a recording does not alter that recording's policy.
 */
#include "Dictation/DictationPolicySnapshot.h"

#include "Transcription/FillerWordsSettings.h"
#include "Vocabulary/VocabularyLocalStore.h"

namespace quorvik {

DictationProcessingPolicy DictationPolicySnapshot::snapshot(const UserDefaults& defaults)
{
    DictationProcessingPolicy policy;
    policy.cleanupRequested = true;
    policy.fillerWordsEnabled = FillerWordsSettings::isEnabled(defaults);
    policy.fillerWords = FillerWordsSettings::words(defaults);
    policy.vocabulary = VocabularyLocalStore::keyterms(defaults);
    return policy;
}

} // namespace quorvik
