#include "Stores/RecordingPlaybackSettings.h"

#include "Config/UserDefaults.h"

namespace quorvik::RecordingPlaybackSettings {

bool keepRecordings(const UserDefaults& defaults)
{
    return defaults.boolValue(QStringLiteral("history.keepRecordings"), true);
}

} // namespace quorvik::RecordingPlaybackSettings
