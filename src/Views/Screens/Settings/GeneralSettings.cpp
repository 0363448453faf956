#include "Views/Screens/Settings/GeneralSettings.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Shell/LaunchAtLoginService.h"
#include "Shell/ThemeService.h"
#include "Views/Screens/Settings/FillerWordsSettingsSection.h"

namespace quorvik {

GeneralSettings::GeneralSettings(QObject* parent)
    : ScreenModel(parent)
{
}

GeneralSettings::GeneralSettings(
    ThemeService* theme, LaunchAtLoginService* launchAtLogin, UserDefaults* defaults, bool compact, QObject* parent)
    : ScreenModel(parent)
    , m_compact(compact)
{
    start(theme, launchAtLogin, defaults);
}

void GeneralSettings::build(const WindowServices& window)
{
    const Services& app = window.services();
    start(app.theme, app.launchAtLogin, app.defaults);
}

void GeneralSettings::start(ThemeService* theme, LaunchAtLoginService* launchAtLogin, UserDefaults* defaults)
{
    m_theme = theme;
    m_launchAtLogin = launchAtLogin;
    m_defaults = defaults;
    if (m_defaults) {
        m_fillerWords = new FillerWordsSettingsSection(*m_defaults, this);
        connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == SettingsKeys::soundsEnabled || key == SettingsKeys::copyToClipboard
                || key == SettingsKeys::historyKeepRecordings || key == SettingsKeys::dictionaryLearnFromEdits)
                emit changed();
        });
    }
    if (m_theme)
        connect(m_theme, &ThemeService::modeChanged, this, &GeneralSettings::changed);
    if (m_launchAtLogin)
        connect(m_launchAtLogin, &LaunchAtLoginService::isEnabledChanged, this, &GeneralSettings::changed);
}

GeneralSettings::Theme GeneralSettings::theme() const
{
    return m_theme && m_theme->mode() == ThemeService::Mode::dark ? Theme::dark : Theme::light;
}

bool GeneralSettings::launchAtLogin() const
{
    return m_launchAtLogin && m_launchAtLogin->isEnabled();
}

bool GeneralSettings::flag(const QString& key, bool fallback) const
{
    return m_defaults ? m_defaults->boolValue(key, fallback) : fallback;
}

void GeneralSettings::setFlag(const QString& key, bool on)
{
    if (m_defaults)
        m_defaults->setValue(key, on);
}

bool GeneralSettings::soundsEnabled() const
{
    return flag(SettingsKeys::soundsEnabled, true);
}

bool GeneralSettings::copyToClipboard() const
{
    return flag(SettingsKeys::copyToClipboard, false);
}

bool GeneralSettings::keepRecordings() const
{
    return flag(SettingsKeys::historyKeepRecordings, true);
}

bool GeneralSettings::learnFromEdits() const
{
    return flag(SettingsKeys::dictionaryLearnFromEdits, true);
}

QString GeneralSettings::launchDescription()
{
    return QStringLiteral("Quorvik opens automatically when you sign in to your computer.");
}

QString GeneralSettings::keepRecordingsDescription()
{
    return QStringLiteral("Saves each dictation's audio on this computer so you can replay it from Home. Only "
                          "recordings for your last 20 transcriptions are kept. Turning this off deletes the copies "
                          "saved on this computer; it does not affect the 30-day copy on our servers.");
}

QString GeneralSettings::learnDescription()
{
    return QStringLiteral("When you correct a name or term in a transcription, after it's pasted or in History, "
                          "Quorvik adds it to your Dictionary. Only the corrected word is saved.");
}

void GeneralSettings::setTheme(Theme theme)
{
    if (m_theme)
        m_theme->setMode(theme == Theme::dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
}

void GeneralSettings::setLaunchAtLogin(bool enabled)
{
    if (m_launchAtLogin)
        m_launchAtLogin->setEnabled(enabled);
    // A refused change publishes nothing new: the switch reads the real state again.
    emit changed();
}

void GeneralSettings::setSoundsEnabled(bool on)
{
    setFlag(SettingsKeys::soundsEnabled, on);
}

void GeneralSettings::setCopyToClipboard(bool on)
{
    setFlag(SettingsKeys::copyToClipboard, on);
}

void GeneralSettings::setKeepRecordings(bool on)
{
    setFlag(SettingsKeys::historyKeepRecordings, on);
}

void GeneralSettings::setLearnFromEdits(bool on)
{
    setFlag(SettingsKeys::dictionaryLearnFromEdits, on);
}

} // namespace quorvik
