#pragma once

#include "Hotkeys/HotkeyBinding.h"
#include "Views/Modals/HotkeyRecorder.h"
#include "Views/Modals/ModalFormModel.h"
#include "Views/Window/RebindTarget.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvik {

// The rebind modal: the draft combination its hidden recorder captures, what is
// missing or wrong with it, and whether Save may hand it over. The window's key events
// reach it through its key monitor while it records, translated from the X server's
// keys by the functions it is given; fn changes also come from "quorvik.fnKeyChanged".
// Nothing is stored before Save, which hands the draft to `onSave` and closes. Main
// thread only.
class RebindModel : public quorvik::ModalFormModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(int keyCode READ keyCode NOTIFY changed)
    Q_PROPERTY(int modifiers READ modifiers NOTIFY changed)
    Q_PROPERTY(bool modifierRequirementSatisfied READ modifierRequirementSatisfied NOTIFY changed)
    Q_PROPERTY(QString modifierHint READ modifierHint CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool saveDisabled READ saveDisabled NOTIFY changed)
    Q_PROPERTY(bool recording READ isRecording WRITE setRecording NOTIFY recordingChanged)
public:
    using Conflict = std::function<std::optional<QString>(const HotkeyBinding&)>;
    using OnSave = std::function<void(const HotkeyBinding&)>;
    // The program's key code of a key event's native scan code (none: not a key it
    // knows), and the key event flags a held modifier key sets (0: no modifier).
    using KeyCodeOf = std::function<std::optional<std::uint16_t>(quint32 nativeScanCode)>;
    using ModifierFlagsOf = std::function<std::uint64_t(quint32 nativeScanCode)>;

    static constexpr const char* fnKeyChangedNotification = "quorvik.fnKeyChanged";

    struct Services {
        RebindTarget target = RebindTarget::record();
        HotkeyBinding initial;
        std::uint32_t requiredModifiers = 0; // binding mask bits every saved draft needs
        bool allowsBareModifier = false;
        bool allowsFunctionModifier = false;
        Conflict conflict;
        OnSave onSave;
        KeyCodeOf keyCodeOf;
        ModifierFlagsOf modifierFlagsOf;
    };

    RebindModel(Services inputs, WindowEnvironment environment, OnClose onClose, QObject* parent = nullptr);
    ~RebindModel() override;

    static QString title();
    QString subtitle() const;
    // The names of a modifier mask's keys, Ctrl, Alt, Shift, Super in that order,
    // joined by " + "; fn is not listed.
    static QString symbolList(std::uint32_t modifiers);

    const HotkeyBinding& draft() const { return m_draft; }
    int keyCode() const { return m_draft.keyCode; }
    int modifiers() const { return int(m_draft.modifiers); }
    bool modifierRequirementSatisfied() const;
    QString modifierHint() const;
    std::optional<QString> conflictName() const;
    // The one line under the capture card: what stops the draft, else the warning
    // that a key without modifiers is taken from every application.
    QString message() const;
    bool saveDisabled() const override;
    QString saveCommandTitle() const override { return QStringLiteral("Save"); }

    // Recording while the modal is shown and not fading out; once stopped it stays
    // stopped (one showing).
    bool isRecording() const { return m_recorder.isRecording(); }
    void setRecording(bool recording);

    // A key press or release of the window; true swallows it. Caps Lock's state comes
    // from the event's native modifiers (the X state); the held modifiers are the
    // model's own, from the presses and releases it saw.
    bool keyEvent(bool press, quint32 nativeScanCode, quint32 nativeModifiers, bool autoRepeat);
    // What the recorder captures: every key but those it does not know.
    bool capturesKey(quint32 nativeScanCode) const;

    // The recorder's inputs, for tests.
    HotkeyRecorder& recorder() { return m_recorder; }

signals:
    void changed();
    void recordingChanged();

private:
    void handOver() override;
    void setDraft(const HotkeyBinding& binding);

    Services m_inputs;
    HotkeyBinding m_draft;
    HotkeyRecorder m_recorder;
    QHash<quint32, std::uint64_t> m_heldModifiers; // native scan code to its flags
    bool m_recordingEnded = false;
    bool m_fnDownByEvents = false; // fn's stand-in, as the window's key events report it
};

} // namespace quorvik
