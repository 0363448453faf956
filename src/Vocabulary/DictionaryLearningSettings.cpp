#include "Vocabulary/DictionaryLearningSettings.h"

#include "Config/UserDefaults.h"

namespace quorvik::DictionaryLearningSettings {

bool learnFromEdits(const UserDefaults& defaults)
{
    if (!defaults.contains(QLatin1String(learnFromEditsKey)))
        return true;
    // A value that is not a Boolean reads as off, as a Boolean reading of it would.
    return defaults.boolValue(QLatin1String(learnFromEditsKey), false);
}

} // namespace quorvik::DictionaryLearningSettings
