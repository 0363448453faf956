#include "Vocabulary/DictionaryLearningSettings.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"

namespace quorvik::DictionaryLearningSettings {

bool learnFromEdits(const UserDefaults& defaults)
{
    if (!defaults.contains(SettingsKeys::dictionaryLearnFromEdits))
        return true;
    // A value that is not a Boolean reads as off, as a Boolean reading of it would.
    return defaults.boolValue(SettingsKeys::dictionaryLearnFromEdits, false);
}

} // namespace quorvik::DictionaryLearningSettings
