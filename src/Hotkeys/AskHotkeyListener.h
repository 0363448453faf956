#pragma once

#include "Hotkeys/AskChordSpec.h"
#include "Hotkeys/AskCommandSubmitState.h"
#include "Hotkeys/AskHotkeyDecisionState.h"
#include "Hotkeys/KeyEventTap.h"
#include "Logging/Logger.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvik {

// Watches the keyboard for the fn gestures and the Ask chord: the bare fn record key,
// the fn chord (fn with one key) and its submission by fn, the modifier chord and its
// submission by a Command tap. Decides on the tap thread whether each event is
// swallowed; reports gestures and fn changes on the main thread.
class AskHotkeyListener : public QObject {
    Q_OBJECT
public:
    static constexpr char threadName[] = "quorvik.AskHotkeyListener";

    explicit AskHotkeyListener(std::unique_ptr<KeyEventTap> tap, QObject* parent = nullptr);
    ~AskHotkeyListener() override;

    // Takes effect from the next key event; the tap keeps running.
    void configure(
        bool recordUsesFn, bool suppressIdleFn, std::optional<AskChordSpec> askChord, bool passthroughAskChord);
    void start();
    void stop();
    // Ends any Ask gesture in progress.
    void resetAskGesture();

    // Called on the main thread, later than the event that caused them.
    std::function<void()> onRecordPress;
    std::function<void()> onRecordRelease;
    std::function<void()> onBeginAsk;
    std::function<void(AskSubmitTrigger)> onSubmitAsk;

    // The keys this configuration may need to swallow.
    static QList<KeyEventTap::Grab> grabsFor(std::optional<AskChordSpec> askChord, bool passthroughAskChord);

    // One tapped event, on the tap thread: true when it is swallowed.
    bool handle(const KeyEventTap::Event& event);

    KeyEventTap& tap() { return *m_tap; }

private:
    enum class Output { recordPress, recordRelease, beginAsk, submitFn, submitCommand, fnDown, fnUp };

    bool commandSubmitApplies() const;
    void deliver(Output output);
    void statusChanged(KeyEventTap::Status status);

    Logger m_log { LogCategory::askHotkey };
    std::unique_ptr<KeyEventTap> m_tap;

    std::mutex m_configLock;
    bool m_recordUsesFn = false;
    bool m_suppressIdleFn = false;
    std::optional<AskChordSpec> m_askChord = AskChordSpec::fnKey(49);
    bool m_passthroughAskChord = false;
    // The key whose release the modifier chord still owns.
    std::optional<std::uint16_t> m_carbonKeyUpToConsume;
    std::uint64_t m_lastSeenFlags = 0;
    AskHotkeyDecisionState m_decision;
    AskCommandSubmitState m_commandSubmit;
    bool m_broadcastFnIsDown = false;
};

} // namespace quorvik
