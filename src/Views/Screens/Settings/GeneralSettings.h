#pragma once

#include "Views/Window/ScreenModel.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

class FillerWordsSettingsSection;
class LaunchAtLoginService;
class ThemeService;
class UserDefaults;

// The General page: the theme, launch at login, the four behaviour switches and the
// filler-words block. Every control writes its service or key at once; the switches
// show what is stored (or what the login item reports), so a refused change shows the
// real state. Re-reads its keys whenever they change. Main thread only.
class GeneralSettings : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(quorvik::GeneralSettings::Theme theme READ theme NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
    Q_PROPERTY(bool soundsEnabled READ soundsEnabled NOTIFY changed)
    Q_PROPERTY(bool copyToClipboard READ copyToClipboard NOTIFY changed)
    Q_PROPERTY(bool keepRecordings READ keepRecordings NOTIFY changed)
    Q_PROPERTY(bool learnFromEdits READ learnFromEdits NOTIFY changed)
    Q_PROPERTY(QString launchDescription READ launchDescription CONSTANT)
    Q_PROPERTY(QString keepRecordingsDescription READ keepRecordingsDescription CONSTANT)
    Q_PROPERTY(QString learnDescription READ learnDescription CONSTANT)
    Q_PROPERTY(quorvik::FillerWordsSettingsSection* fillerWords READ fillerWords CONSTANT)
public:
    // The theme pill's choices, in the order of ThemeService::Mode.
    enum class Theme { light, dark };
    Q_ENUM(Theme)

    // Each may be null: its control then shows the default and does nothing.
    // Made by the page's QML over its window's services.
    explicit GeneralSettings(QObject* parent = nullptr);
    GeneralSettings(ThemeService* theme, LaunchAtLoginService* launchAtLogin, UserDefaults* defaults, bool compact,
        QObject* parent = nullptr);

    bool compact() const { return m_compact; }
    void setCompact(bool compact)
    {
        if (compact == m_compact)
            return;
        m_compact = compact;
        emit compactChanged();
    }
    Theme theme() const;
    bool launchAtLogin() const;
    bool soundsEnabled() const;
    bool copyToClipboard() const;
    bool keepRecordings() const;
    bool learnFromEdits() const;
    static QString launchDescription();
    static QString keepRecordingsDescription();
    static QString learnDescription();
    FillerWordsSettingsSection* fillerWords() const { return m_fillerWords; }

    Q_INVOKABLE void setTheme(quorvik::GeneralSettings::Theme theme);
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void setSoundsEnabled(bool on);
    Q_INVOKABLE void setCopyToClipboard(bool on);
    Q_INVOKABLE void setKeepRecordings(bool on);
    Q_INVOKABLE void setLearnFromEdits(bool on);

signals:
    void compactChanged();
    void changed();

private:
    void build(const WindowServices& window) override;
    void start(ThemeService* theme, LaunchAtLoginService* launchAtLogin, UserDefaults* defaults);
    bool flag(const QString& key, bool fallback) const;
    void setFlag(const QString& key, bool on);

    QPointer<ThemeService> m_theme;
    QPointer<LaunchAtLoginService> m_launchAtLogin;
    UserDefaults* m_defaults = nullptr;
    bool m_compact = false;
    FillerWordsSettingsSection* m_fillerWords = nullptr;
};

} // namespace quorvik
