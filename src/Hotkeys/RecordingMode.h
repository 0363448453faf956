#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quorvik {

class UserDefaults;

// How the record hotkey behaves: press to start and press again to stop, or hold to
// talk (double-tap to keep recording). Stored as its raw value under "recording.mode".
enum class RecordingMode { toggle, holdOrDoubleTap };

namespace RecordingModes {

inline constexpr std::array<RecordingMode, 2> allCases { RecordingMode::toggle, RecordingMode::holdOrDoubleTap };

QString rawValue(RecordingMode mode);
std::optional<RecordingMode> fromRawValue(const QString& raw);
// A case's raw value gives that case; the older "holdToTalk" and "doubleTap" give
// holdOrDoubleTap; anything else gives toggle.
RecordingMode migrate(const QString& raw);
// The saved mode, read afresh on every call; toggle when nothing is saved.
RecordingMode persisted(const UserDefaults& defaults);

} // namespace RecordingModes

} // namespace quorvik
