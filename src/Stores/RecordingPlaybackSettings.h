#pragma once

namespace quorvik {

class UserDefaults;

namespace RecordingPlaybackSettings {

// "history.keepRecordings": true while the key is absent.
bool keepRecordings(const UserDefaults& defaults);

} // namespace RecordingPlaybackSettings
} // namespace quorvik
