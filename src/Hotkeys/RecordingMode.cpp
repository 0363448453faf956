/*
 * Turns the record hotkey's mode into its stored text and back, and lets old or unknown texts
 * still give a mode.
 */
#include "Hotkeys/RecordingMode.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"

namespace quorvik::RecordingModes {

QString rawValue(RecordingMode mode)
{
    switch (mode) {
    case RecordingMode::toggle:
        return QStringLiteral("toggle");
    case RecordingMode::holdOrDoubleTap:
        return QStringLiteral("holdOrDoubleTap");
    }
    return QStringLiteral("toggle");
}

std::optional<RecordingMode> fromRawValue(const QString& raw)
{
    // Searches allCases, so a new mode must be listed there as well as in rawValue; otherwise its
    // saved text reads as unknown and migrate gives toggle.
    for (RecordingMode mode : allCases) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

RecordingMode migrate(const QString& raw)
{
    if (const auto mode = fromRawValue(raw))
        return *mode;
    if (raw == u"holdToTalk" || raw == u"doubleTap")
        return RecordingMode::holdOrDoubleTap;
    return RecordingMode::toggle;
}

RecordingMode persisted(const UserDefaults& defaults)
{
    return migrate(defaults.stringValue(SettingsKeys::recordingMode).value_or(QStringLiteral("toggle")));
}

} // namespace quorvik::RecordingModes
