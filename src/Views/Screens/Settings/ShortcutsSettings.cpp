/*
 * Presents the hotkeys, the recording mode and the indicator choices, and passes the user's
 * changes on. Hotkey state is read from the hotkey service and the choices from the stored
 * defaults, both at each call, so the page holds no copy that could go stale. start() joins the
 * service's signals and the relevant defaults keys into one changed(), on which QML reads the
 * properties again. Setters write to the defaults or the service and do not emit changed()
 * themselves. A null source makes the getters fall back to default values.
 */
#include "Views/Screens/Settings/ShortcutsSettings.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyService.h"
#include "Indicator/IndicatorController.h"
#include "Views/Window/ModalKind.h"

namespace quorvik {

ShortcutsSettings::ShortcutsSettings(QObject* parent)
    : ScreenModel(parent)
{
}

ShortcutsSettings::ShortcutsSettings(HotkeyService* hotkeys, IndicatorController* indicator, UserDefaults* defaults,
    WindowEnvironment environment, bool compact, QObject* parent)
    : ScreenModel(parent)
    , m_compact(compact)
{
    start(hotkeys, indicator, defaults, std::move(environment));
}

void ShortcutsSettings::build(const WindowServices& window)
{
    const Services& app = window.services();
    start(app.hotkeys, app.indicator, app.defaults, window.environment());
}

void ShortcutsSettings::start(
    HotkeyService* hotkeys, IndicatorController* indicator, UserDefaults* defaults, WindowEnvironment environment)
{
    m_hotkeys = hotkeys;
    m_indicator = indicator;
    m_defaults = defaults;
    m_environment = std::move(environment);
    if (m_hotkeys) {
        // The braced list needs all its signals to have the same member pointer type, so a signal
        // with other parameters must be connected separately.
        for (auto signal : { &HotkeyService::recordBindingChanged, &HotkeyService::privatePasteBindingChanged,
                 &HotkeyService::rewriteBindingChanged, &HotkeyService::cancelBindingChanged,
                 &HotkeyService::askBindingChanged, &HotkeyService::recordRefusalChanged,
                 &HotkeyService::keysRoadChanged })
            connect(m_hotkeys, signal, this, &ShortcutsSettings::changed);
    }
    if (m_defaults)
        connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
            // Lists the keys behind the mode, position, style and visibility getters. A new getter
            // that reads another key needs that key here, or the page would not notice its change.
            if (key == SettingsKeys::recordingMode || key == SettingsKeys::indicatorPosition
                || key == SettingsKeys::waveformStyle || key == SettingsKeys::indicatorAlwaysVisible)
                emit changed();
        });
}

std::optional<GlobalHotkeyError> ShortcutsSettings::refusal() const
{
    return m_hotkeys ? m_hotkeys->recordRefusal() : std::nullopt;
}

QString ShortcutsSettings::desktopNote() const
{
    // Without the service this takes the road that has no note, so the page shows none.
    return desktopNote(m_hotkeys ? m_hotkeys->keysRoad() : HotkeyService::KeysRoad::displayGrabs);
}

QString ShortcutsSettings::desktopNote(HotkeyService::KeysRoad road)
{
    // As there is no default label, a compiler that checks enum switches can point out a road
    // added later; a value outside the cases gives no note.
    switch (road) {
    case HotkeyService::KeysRoad::displayGrabs:
        return {};
    case HotkeyService::KeysRoad::desktopShortcuts:
        return QStringLiteral("Your desktop holds these shortcuts: it lists them under Quorvik in its own shortcut "
                              "settings, where you change their keys.");
    case HotkeyService::KeysRoad::desktopCommand:
        return QStringLiteral("On Wayland these keys reach Quorvik only while an X11 program has the focus. To "
                              "dictate anywhere, bind a key to the command quorvik --toggle-recording in your "
                              "desktop's keyboard shortcuts (GNOME: Settings, Keyboard, Custom Shortcuts; KDE: System "
                              "Settings, Shortcuts; sway: bindsym in its config): each press starts or stops a "
                              "dictation.");
    }
    return {};
}

QString ShortcutsSettings::recordRefusalNote(const std::optional<GlobalHotkeyError>& refusal)
{
    if (!refusal)
        return {};
    QString note = refusal->bindingNote();
    // The note is worded to stand inside a sentence, and here it stands alone, so "in use by
    // another program" becomes "In use by another program".
    note[0] = note[0].toUpper();
    return note;
}

QString ShortcutsSettings::recordRefusalDetail() const
{
    const std::optional<GlobalHotkeyError> current = refusal();
    return current ? current->description() : QString();
}

ShortcutBindings ShortcutsSettings::bindings() const
{
    // The rewrite fields are not named here, so they keep their member defaults: hasRewrite is
    // false and the keys are the ones that show nothing.
    if (!m_hotkeys) {
        // Without the service the page shows what it would start with.
        return { .record = ShortcutKeys::of(HotkeyService::defaultRecordBinding),
            .privatePaste = ShortcutKeys::of(HotkeyService::defaultPrivatePasteBinding),
            .ask = ShortcutKeys::of(HotkeyService::defaultAskBinding),
            .cancel = ShortcutKeys::of(HotkeyService::defaultCancelBinding) };
    }
    // Read once, so that hasRewrite and the rewrite keys below come from the same value and cannot
    // disagree.
    const std::optional<HotkeyBinding> rewrite = m_hotkeys->rewriteBinding();
    return { .record = ShortcutKeys::of(m_hotkeys->recordBinding()),
        .privatePaste = ShortcutKeys::of(m_hotkeys->privatePasteBinding()),
        .hasRewrite = rewrite.has_value(),
        .rewrite = rewrite ? ShortcutKeys::of(*rewrite) : ShortcutKeys {},
        .ask = ShortcutKeys::of(m_hotkeys->askBinding()),
        .cancel = ShortcutKeys::of(m_hotkeys->cancelBinding()) };
}

bool ShortcutsSettings::hasRewrite() const
{
    return m_hotkeys && m_hotkeys->rewriteBinding().has_value();
}

bool ShortcutsSettings::resetOffered(const HotkeyBinding& current, const HotkeyBinding& reset)
{
    // Only the key code and the modifiers decide. With cancelReset at {53, 0}, a current {53, 0}
    // offers no Reset, while {49, 0} does.
    return current.keyCode != reset.keyCode || current.modifiers != reset.modifiers;
}

bool ShortcutsSettings::askResettable() const
{
    // Without the service no Reset is offered, as resetAsk() would have nothing to update.
    return m_hotkeys && resetOffered(m_hotkeys->askBinding(), askReset);
}

bool ShortcutsSettings::cancelResettable() const
{
    return m_hotkeys && resetOffered(m_hotkeys->cancelBinding(), cancelReset);
}

QString ShortcutsSettings::askDescription(const HotkeyBinding& ask)
{
    // The submit key named in the text follows the binding's own modifier, so rebinding Ask can
    // change this sentence.
    return ask.usesFunctionModifier() ? QStringLiteral("Speak a question, then press Right Ctrl once to submit it")
                                      : QStringLiteral("Speak a question, then press Super to submit it");
}

QString ShortcutsSettings::askDescription() const
{
    return askDescription(m_hotkeys ? m_hotkeys->askBinding() : HotkeyService::defaultAskBinding);
}

RecordingMode ShortcutsSettings::recordingMode() const
{
    return m_defaults ? RecordingModes::persisted(*m_defaults) : RecordingMode::toggle;
}

QString ShortcutsSettings::recordingModeDescription(RecordingMode mode)
{
    // Any mode other than holdOrDoubleTap gets the press-once text; recordDescription() splits the
    // same way, so a new mode needs a branch in both.
    if (mode == RecordingMode::holdOrDoubleTap)
        return QStringLiteral("Press and hold to speak, then release to transcribe, or double-tap to start and tap "
                              "once to stop hands-free recording.");
    return QStringLiteral("Press the hotkey once to start, again to stop and transcribe.");
}

QString ShortcutsSettings::recordDescription(RecordingMode mode)
{
    if (mode == RecordingMode::holdOrDoubleTap)
        return QStringLiteral("Hold to speak and release to transcribe, or double-tap for hands-free");
    return QStringLiteral("Press to start, press again to stop and transcribe");
}

QString ShortcutsSettings::recordDescription() const
{
    return recordDescription(recordingMode());
}

QString ShortcutsSettings::recordingModeDescription() const
{
    return recordingModeDescription(recordingMode());
}

IndicatorPosition ShortcutsSettings::position() const
{
    // A missing store and a key that was never set both arrive as std::nullopt, so the fallback
    // position is chosen in one place, by indicatorPosition().
    return indicatorPosition(m_defaults ? m_defaults->stringValue(SettingsKeys::indicatorPosition) : std::nullopt);
}

WaveformStyle ShortcutsSettings::waveformStyle() const
{
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    return quorvik::waveformStyle(m_defaults ? m_defaults->stringValue(SettingsKeys::waveformStyle) : std::nullopt);
}

bool ShortcutsSettings::alwaysVisible() const
{
    // Counts as visible unless false is stored: a missing store and an unset key both give true.
    return !m_defaults || m_defaults->boolValue(SettingsKeys::indicatorAlwaysVisible, true);
}

void ShortcutsSettings::change(const QString& row)
{
    // Stays empty for a name that matches no row, and then no modal opens. The names are plain
    // strings shared with the QML, so a renamed row must change on both sides.
    std::optional<RebindTarget> target;
    if (row == QLatin1String("record"))
        target = RebindTarget::record();
    else if (row == QLatin1String("privatePaste"))
        target = RebindTarget::privatePaste();
    else if (row == QLatin1String("rewrite"))
        target = RebindTarget::rewrite();
    else if (row == QLatin1String("ask"))
        target = RebindTarget::ask();
    else if (row == QLatin1String("cancel"))
        target = RebindTarget::cancel();
    if (target)
        m_environment.presentModal(ModalKind::rebind(*target));
}

void ShortcutsSettings::resetAsk()
{
    // Writes the same constant that askResettable() compares with, so the Reset offer goes away
    // once the service holds it.
    if (m_hotkeys)
        m_hotkeys->updateAskBinding(askReset);
}

void ShortcutsSettings::resetCancel()
{
    if (m_hotkeys)
        m_hotkeys->updateCancelBinding(cancelReset);
}

void ShortcutsSettings::clearRewrite()
{
    // Clears the binding, removes its key and registers the hotkeys again.
    if (m_hotkeys)
        m_hotkeys->updateRewriteBinding(std::nullopt);
}

// The page's choices are the core's cases in the same order.
static_assert(int(RecordingMode::holdOrDoubleTap) == int(ShortcutsSettings::Mode::holdOrDoubleTap));
// The getters and setters cast between the page's enums and the core's by number alone.
// Style::spectrum is 2, for example, and must still be spectrum after the cast to WaveformStyle.
// Each assert pins just the last choice of its enum, so a choice added at the end needs its assert
// moved to it.
static_assert(int(IndicatorPosition::bottomMiddle) == int(ShortcutsSettings::Position::bottomMiddle));
static_assert(int(WaveformStyle::spectrum) == int(ShortcutsSettings::Style::spectrum));

void ShortcutsSettings::setMode(Mode mode)
{
    // Only stored, with no controller to tell. The defaults' change signal for this key is what
    // updates the page's mode and both descriptions.
    if (m_defaults)
        m_defaults->setValue(SettingsKeys::recordingMode, RecordingModes::rawValue(RecordingMode(int(mode))));
}

void ShortcutsSettings::setPosition(Position position)
{
    const auto p = IndicatorPosition(int(position));
    // Stored first, then shown. The two checks are independent: without a controller the choice is
    // still saved, and without a store the indicator still moves.
    if (m_defaults)
        m_defaults->setValue(SettingsKeys::indicatorPosition, rawValue(p));
    if (m_indicator)
        m_indicator->setPosition(p);
}

void ShortcutsSettings::setStyle(Style style)
{
    // Converted once, so the stored value and the one given to the controller are the same style.
    const auto s = WaveformStyle(int(style));
    if (m_defaults)
        m_defaults->setValue(SettingsKeys::waveformStyle, rawValue(s));
    if (m_indicator)
        m_indicator->setWaveformStyle(s);
}

void ShortcutsSettings::setAlwaysVisible(bool visible)
{
    if (m_defaults)
        m_defaults->setValue(SettingsKeys::indicatorAlwaysVisible, visible);
    // Told directly as well as stored, so the indicator gets the new value in this same call.
    if (m_indicator)
        m_indicator->setAlwaysVisible(visible);
}

} // namespace quorvik
