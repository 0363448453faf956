/*
 * Reads the flag from the given defaults at each call, keeping no copy of its own.
 */
#include "Stores/RecordingPlaybackSettings.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"

namespace quorvik::RecordingPlaybackSettings {

bool keepRecordings(const UserDefaults& defaults)
{
    return defaults.boolValue(SettingsKeys::historyKeepRecordings, true);
}

} // namespace quorvik::RecordingPlaybackSettings
