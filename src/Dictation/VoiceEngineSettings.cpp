#include "Dictation/VoiceEngineSettings.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"

namespace quorvik {

VoiceEngineSettings::VoiceEngineSettings(UserDefaults& defaults, QObject* parent)
    : VoiceEngineChoice(parent)
    , m_defaults(defaults)
{
    const QString key = SettingsKeys::voiceEngineSelected;
    if (const auto stored = m_defaults.stringValue(key))
        m_selected = VoiceEngines::fromRawValue(*stored).value_or(VoiceEngine::cloud);
}

void VoiceEngineSettings::select(VoiceEngine engine)
{
    if (engine == m_selected)
        return;
    m_selected = engine;
    emit selectedChanged(engine);
    const QString raw = VoiceEngines::rawValue(engine);
    m_defaults.setValue(SettingsKeys::voiceEngineSelected, raw);
    m_log.info(QStringLiteral("Voice engine set to %1"), raw);
}

} // namespace quorvik
