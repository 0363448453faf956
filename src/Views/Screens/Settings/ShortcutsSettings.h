#pragma once

#include "Hotkeys/GlobalHotkeyError.h"
#include "Hotkeys/HotkeyBinding.h"
#include "Hotkeys/HotkeyService.h"
#include "Hotkeys/RecordingMode.h"
#include "Indicator/IndicatorState.h"
#include "Views/Screens/Settings/ShortcutBindings.h"
#include "Views/Window/ScreenModel.h"
#include "Views/Window/WindowEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class IndicatorController;
class UserDefaults;

// The Shortcuts page: the five hotkeys as the hotkey service publishes them, with
// Change (the rebind modal), Reset for Ask and Cancel while they differ from their
// defaults, and Clear for the rewrite hotkey; the recording mode; the indicator's
// position, animation style and ready pill. Choices are stored at once; the indicator
// choices then go to the controller. Re-reads its keys whenever they change. Main
// thread only.
class ShortcutsSettings : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(quorvik::ShortcutBindings bindings READ bindings NOTIFY changed)
    Q_PROPERTY(bool hasRewrite READ hasRewrite NOTIFY changed)
    Q_PROPERTY(bool askResettable READ askResettable NOTIFY changed)
    Q_PROPERTY(bool cancelResettable READ cancelResettable NOTIFY changed)
    Q_PROPERTY(QString askDescription READ askDescription NOTIFY changed)
    Q_PROPERTY(quorvik::ShortcutsSettings::Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(QString recordingModeDescription READ recordingModeDescription NOTIFY changed)
    Q_PROPERTY(QString recordDescription READ recordDescription NOTIFY changed)
    Q_PROPERTY(quorvik::ShortcutsSettings::Position position READ positionChoice NOTIFY changed)
    Q_PROPERTY(quorvik::ShortcutsSettings::Style style READ style NOTIFY changed)
    Q_PROPERTY(bool alwaysVisible READ alwaysVisible NOTIFY changed)
    Q_PROPERTY(QString recordRefusal READ recordRefusal NOTIFY changed)
    Q_PROPERTY(QString recordRefusalDetail READ recordRefusalDetail NOTIFY changed)
    Q_PROPERTY(QString desktopNote READ desktopNote NOTIFY changed)
public:
    // The pickers' choices as the page compares them, in the order of the core's cases.
    enum class Mode { toggle, holdOrDoubleTap };
    Q_ENUM(Mode)
    enum class Position { topMiddle, bottomMiddle };
    Q_ENUM(Position)
    enum class Style { bars, wave, spectrum };
    Q_ENUM(Style)

    static constexpr HotkeyBinding askReset { 49, HotkeyBinding::functionFlag }; // Right Ctrl + Space
    static constexpr HotkeyBinding cancelReset { 53, 0 }; // Escape

    // `hotkeys`, `indicator` and `defaults` outlive the page; each may be null (its
    // part then shows defaults and does nothing).
    // Made by the page's QML over its window's services.
    explicit ShortcutsSettings(QObject* parent = nullptr);
    ShortcutsSettings(HotkeyService* hotkeys, IndicatorController* indicator, UserDefaults* defaults,
        WindowEnvironment environment, bool compact, QObject* parent = nullptr);

    bool compact() const { return m_compact; }
    void setCompact(bool compact)
    {
        if (compact == m_compact)
            return;
        m_compact = compact;
        emit compactChanged();
    }
    // "record", "privatePaste", "rewrite", "ask", "cancel" to {keyCode, modifiers}; the
    // rewrite entry is missing while it is unbound. Without the service: its defaults.
    ShortcutBindings bindings() const;
    bool hasRewrite() const;
    bool askResettable() const;
    bool cancelResettable() const;
    QString askDescription() const;
    RecordingMode recordingMode() const;
    Mode mode() const { return Mode(int(recordingMode())); }
    QString recordingModeDescription() const;
    IndicatorPosition position() const;
    Position positionChoice() const { return Position(int(position())); }
    WaveformStyle waveformStyle() const;
    Style style() const { return Style(int(waveformStyle())); }
    bool alwaysVisible() const;
    // Beside the record binding while the display did not take it, as the tray shows it
    // ("in use by another program"); empty while it works. The detail is the longer
    // sentence of its tooltip.
    QString recordRefusal() const { return recordRefusalNote(refusal()); }
    QString recordRefusalDetail() const;
    // Above the bindings where the desktop, not the display, decides the keys (a
    // Wayland session): who holds them and how the user binds them; empty on X11.
    QString desktopNote() const;

    // The rules, by value.
    static bool resetOffered(const HotkeyBinding& current, const HotkeyBinding& reset);
    static QString askDescription(const HotkeyBinding& ask);
    static QString recordingModeDescription(RecordingMode mode);
    // The Record binding's line, as the chosen recording mode uses the key.
    static QString recordDescription(RecordingMode mode);
    QString recordDescription() const;
    static QString recordRefusalNote(const std::optional<GlobalHotkeyError>& refusal);
    static QString desktopNote(HotkeyService::KeysRoad road);

    // The row's rebind modal ("record", … as in `bindings`).
    Q_INVOKABLE void change(const QString& row);
    Q_INVOKABLE void resetAsk();
    Q_INVOKABLE void resetCancel();
    Q_INVOKABLE void clearRewrite();
    Q_INVOKABLE void setMode(quorvik::ShortcutsSettings::Mode mode);
    Q_INVOKABLE void setPosition(quorvik::ShortcutsSettings::Position position);
    Q_INVOKABLE void setStyle(quorvik::ShortcutsSettings::Style style);
    Q_INVOKABLE void setAlwaysVisible(bool visible);

signals:
    void compactChanged();
    void changed();

private:
    void build(const WindowServices& window) override;
    void start(
        HotkeyService* hotkeys, IndicatorController* indicator, UserDefaults* defaults, WindowEnvironment environment);
    std::optional<GlobalHotkeyError> refusal() const;

    QPointer<HotkeyService> m_hotkeys;
    QPointer<IndicatorController> m_indicator;
    UserDefaults* m_defaults = nullptr;
    WindowEnvironment m_environment;
    bool m_compact = false;
};

} // namespace quorvik
