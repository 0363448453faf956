/*
 * Turns a capture cue into a sound name and plays it, provided the sounds setting is on.
 */
#include "Shell/SoundFeedback.h"

#include "Config/SettingsKeys.h"
#include "Logging/Logger.h"

namespace quorvik {

SoundFeedback::SoundFeedback(UserDefaults& defaults, SoundPlayer& player, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_player(player)
{
}

SoundFeedback::~SoundFeedback() = default;

bool SoundFeedback::enabled() const
{
    return m_defaults.boolValue(SettingsKeys::soundsEnabled, true);
}

void SoundFeedback::play(Cue cue)
{
    if (!enabled())
        return;
    const QString name = soundName(cue);
    // A missing sound is logged and not reported to the caller.
    if (!m_player.play(name))
        Logger(LogCategory::sounds).error("Sound '%1' not found among the program's sounds", name);
}

QString SoundFeedback::soundName(Cue cue)
{
    switch (cue) {
    case Cue::start:
        return QStringLiteral("Tink");
    case Cue::stop:
        return QStringLiteral("Pop");
    case Cue::cancelled:
        return QStringLiteral("Funk");
    case Cue::error:
        return QStringLiteral("Basso");
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new cue lacks a name.
    return {};
}

} // namespace quorvik
