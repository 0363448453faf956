#pragma once

#include "Hotkeys/BareModifier.h"
#include "Hotkeys/KeyEventTap.h"
#include "Logging/Logger.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace quorvik {

// Posted on the main thread with a bool object: true when fn went down, false when
// it came up.
inline constexpr char quorvikFnKeyChanged[] = "quorvik.fnKeyChanged";

// Turns each press and each release of one chosen modifier (Command, Shift, Option
// or Control, left or right) into a callback on the main thread, and swallows those
// presses and releases. A heartbeat logs the tap's state while it watches.
class BareModifierListener : public QObject {
    Q_OBJECT
public:
    static constexpr char threadName[] = "quorvik.BareModifierListener";
    static constexpr char heartbeatThreadName[] = "quorvik.BareModListener.heartbeat";

    explicit BareModifierListener(std::unique_ptr<KeyEventTap> tap,
        std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(60), QObject* parent = nullptr);
    ~BareModifierListener() override;

    void start(BareModifier modifier);
    void stop();

    std::optional<BareModifier> target() const { return m_target; }

    // Read when the queued call runs, on the main thread.
    std::function<void()> onPress;
    std::function<void()> onRelease;

    // One tapped event, on the tap thread: true when it is swallowed.
    bool handle(const KeyEventTap::Event& event);

    // What the heartbeat logs now; nothing once there is no tap to report on.
    std::optional<QString> heartbeatMessage() const;

    KeyEventTap& tap() { return *m_tap; }

private:
    void statusChanged(KeyEventTap::Status status);
    void startHeartbeat();
    void stopHeartbeat();

    Logger m_log { LogCategory::bareModifierListener };
    std::unique_ptr<KeyEventTap> m_tap;
    const std::chrono::milliseconds m_heartbeatInterval;

    // Written on the main thread only while no tap thread runs.
    std::optional<BareModifier> m_target;
    // Tap thread only.
    std::uint64_t m_prevFlags = 0;

    QThread* m_heartbeat = nullptr;
    std::mutex m_heartbeatMutex;
    std::condition_variable m_heartbeatWake;
    bool m_heartbeatStop = false;
};

} // namespace quorvik
