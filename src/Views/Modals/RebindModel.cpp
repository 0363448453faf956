#include "Views/Modals/RebindModel.h"

#include "Hotkeys/KeyEventTap.h"
#include "Utilities/NotificationCenter.h"

#include <QStringList>

namespace quorvik {

namespace {

// The X state's Lock bit: Caps Lock engaged.
constexpr quint32 xLockMask = 0x2;

} // namespace

RebindModel::RebindModel(Services inputs, WindowEnvironment environment, OnClose onClose, QObject* parent)
    : ModalFormModel(std::move(environment), std::move(onClose), parent)
    , m_inputs(std::move(inputs))
    , m_draft(m_inputs.initial)
    , m_recorder(m_inputs.allowsBareModifier, m_inputs.allowsFunctionModifier,
          [this](const HotkeyBinding& binding) { setDraft(binding); })
{
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
        [this](const QString& name, const QVariant& object) {
            if (name != QLatin1String(fnKeyChangedNotification))
                return;
            // The key listeners and the window both report fn's stand-in, in either
            // order: a change the window's own events already gave is not taken twice.
            const bool down = object.typeId() == QMetaType::Bool && object.toBool();
            if (down == m_fnDownByEvents)
                return;
            m_recorder.handleFn(down);
        });
    formChanged();
}

RebindModel::~RebindModel() = default;

QString RebindModel::title()
{
    return QStringLiteral("Capture new shortcut");
}

QString RebindModel::subtitle() const
{
    const QString label = m_inputs.target.displayLabel().toLower();
    if (m_inputs.requiredModifiers != 0)
        return QStringLiteral("Press %1 + a key to bind to %2.").arg(symbolList(m_inputs.requiredModifiers), label);
    return QStringLiteral("Press the key or combo you want to bind to %1.").arg(label);
}

QString RebindModel::symbolList(std::uint32_t modifiers)
{
    QStringList names;
    if (modifiers & HotkeyBinding::controlMask)
        names << QStringLiteral("Ctrl");
    if (modifiers & HotkeyBinding::optionMask)
        names << QStringLiteral("Alt");
    if (modifiers & HotkeyBinding::shiftMask)
        names << QStringLiteral("Shift");
    if (modifiers & HotkeyBinding::commandMask)
        names << QStringLiteral("Super");
    return names.join(QStringLiteral(" + "));
}

bool RebindModel::modifierRequirementSatisfied() const
{
    const std::uint32_t required = m_inputs.requiredModifiers & ~HotkeyBinding::functionFlag;
    if (required == 0)
        return true;
    if (m_draft.keyCode == HotkeyBinding::noKey)
        return false;
    return (m_draft.modifiers & required) == required;
}

QString RebindModel::modifierHint() const
{
    return QStringLiteral("Must include %1.").arg(symbolList(m_inputs.requiredModifiers));
}

std::optional<QString> RebindModel::conflictName() const
{
    return m_inputs.conflict ? m_inputs.conflict(m_draft) : std::nullopt;
}

bool RebindModel::saveDisabled() const
{
    if (m_refusal || m_draft.keyCode == HotkeyBinding::noKey || !m_draft.isValid() || !modifierRequirementSatisfied())
        return true;
    if (!m_inputs.allowsBareModifier && m_draft.isBareModifier())
        return true;
    if (!m_inputs.allowsFunctionModifier && m_draft.usesFunctionModifier())
        return true;
    return conflictName().has_value();
}

QString RebindModel::message() const
{
    if (m_refusal)
        return *m_refusal;
    if (m_draft.keyCode == HotkeyBinding::noKey)
        return m_draft.modifiers == 0 ? QString() : QStringLiteral("Add a regular key to finish the shortcut.");
    if (!m_draft.isValid())
        return QStringLiteral("This combo can't be used as a global hotkey.");
    if (!m_inputs.allowsBareModifier && m_draft.isBareModifier())
        return QStringLiteral("A single modifier key can't be used here — add another key.");
    if (const std::optional<QString> name = conflictName())
        return QStringLiteral("Already assigned to %1. Pick a different shortcut.").arg(*name);
    // A key without modifiers becomes a grab of that key on the whole desktop; the
    // cancel key is grabbed only while a recording runs.
    if (m_draft.modifiers == 0 && !m_draft.isBareModifier() && m_inputs.target.kind() != RebindTarget::Kind::cancel)
        return singleKeyWarning();
    return {};
}

void RebindModel::toggleRecording()
{
    if (!isRecording())
        m_recordingEnded = false; // the user asked for it again
    setRecording(!isRecording());
}

void RebindModel::setRecording(bool recording)
{
    // One showing per model: a modal let go by its host may turn enabled again on its
    // way out, and must not take keys then.
    if (recording == isRecording() || (recording && m_recordingEnded))
        return;
    m_recordingEnded = !recording;
    m_heldModifiers.clear();
    m_fnDownByEvents = false;
    if (recording)
        m_recorder.startRecording();
    else
        m_recorder.stopRecording();
    emit recordingChanged();
}

bool RebindModel::capturesKey(quint32 nativeScanCode) const
{
    return m_inputs.keyCodeOf && m_inputs.keyCodeOf(nativeScanCode).has_value();
}

bool RebindModel::keyEvent(bool press, quint32 nativeScanCode, quint32 nativeModifiers, bool autoRepeat)
{
    if (!isRecording() || !m_inputs.keyCodeOf)
        return false;
    const std::optional<std::uint16_t> code = m_inputs.keyCodeOf(nativeScanCode);
    if (!code)
        return false;
    const std::uint64_t own = m_inputs.modifierFlagsOf ? m_inputs.modifierFlagsOf(nativeScanCode) : 0;
    // A held key repeats as release and press pairs marked as repeats: one hold is one
    // press, and the capture it made stays.
    if (autoRepeat)
        return true;
    if (own & KeyEventFlags::function)
        m_fnDownByEvents = press;
    if (own != 0) {
        if (press)
            m_heldModifiers.insert(nativeScanCode, own);
        else
            m_heldModifiers.remove(nativeScanCode);
    } else if (!press) {
        return false;
    }
    std::uint64_t flags = 0;
    for (const std::uint64_t held : std::as_const(m_heldModifiers))
        flags |= held;
    if (nativeModifiers & xLockMask)
        flags |= KeyEventFlags::alphaShift;
    // The keyboard's way out, with every key still capturable: a plain Escape clears
    // the draft, and one with nothing left to clear cancels.
    const bool unset = m_draft.keyCode == HotkeyBinding::noKey && m_draft.modifiers == 0;
    if (own == 0 && *code == HotkeyRecorder::escapeKey && flags == 0 && unset) {
        close();
        return true;
    }
    return own != 0 ? m_recorder.flagsChanged(*code, flags) : m_recorder.keyDown(*code, flags);
}

void RebindModel::setDraft(const HotkeyBinding& binding)
{
    if (binding == m_draft)
        return;
    m_draft = binding;
    m_refusal.reset();
    emit changed();
    formChanged();
}

bool RebindModel::handOver()
{
    if (!m_inputs.onSave)
        return true;
    m_refusal = m_inputs.onSave(m_draft);
    if (!m_refusal)
        return true;
    // The modal stays with the draft and the reason; another combination may do.
    emit changed();
    formChanged();
    return false;
}

} // namespace quorvik
