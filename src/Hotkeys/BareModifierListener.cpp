/*
 * Watches one modifier and reports its presses and releases. start() grabs the modifier's key
 * codes and launches a heartbeat thread; handle() compares successive flags on the tap thread and
 * queues onPress or onRelease to the main thread. stop() ends the heartbeat and then the tap
 * before clearing the target, so neither thread is running when that state changes.
 */
#include "Hotkeys/BareModifierListener.h"

#include <QMetaObject>
#include <QThread>

namespace quorvik {

BareModifierListener::BareModifierListener(
    std::unique_ptr<KeyEventTap> tap, std::chrono::milliseconds heartbeatInterval, QObject* parent)
    : QObject(parent)
    , m_tap(std::move(tap))
    , m_heartbeatInterval(heartbeatInterval)
{
}

BareModifierListener::~BareModifierListener()
{
    // Both threads call into this object; they must be gone first.
    stopHeartbeat();
    m_tap->stop();
}

void BareModifierListener::start(BareModifier modifier)
{
    // Ends any earlier watch first, since the target and flags below may be written only while no
    // tap thread runs.
    stop();
    m_target = modifier;
    // Starts as if nothing were held: if the modifier is already down, the next flags change that
    // still shows it counts as a press.
    m_prevFlags = 0;

    QList<KeyEventTap::Grab> grabs;
    for (std::uint16_t code : BareModifiers::keyCodes(modifier))
        grabs.append(KeyEventTap::Grab { code, 0, KeyEventTap::Grab::Match::anyModifiers });
    m_tap->start(
        QString::fromLatin1(threadName), grabs, [this](const KeyEventTap::Event& e) { return handle(e); },
        [this](KeyEventTap::Status s) { statusChanged(s); });
    m_log.info("Started watching %1 (default-tap, suppresses system handler)", BareModifiers::name(modifier));
    startHeartbeat();
}

void BareModifierListener::stop()
{
    stopHeartbeat();
    m_tap->stop();
    m_target.reset();
    m_log.info("Stopped");
}

bool BareModifierListener::handle(const KeyEventTap::Event& event)
{
    if (event.kind != KeyEventTap::Kind::flagsChanged || !m_target)
        return false;
    const std::uint64_t previous = m_prevFlags;
    m_prevFlags = event.flags;
    const std::uint64_t bit = BareModifiers::flagBit(*m_target);
    const bool wasDown = previous & bit;
    const bool isDown = event.flags & bit;
    // Left and right share one bit, so only the first key down and the last key up count. Left
    // Shift down gives a press, right Shift down and left Shift up change nothing, and right Shift
    // up gives the release. Changes in between are not swallowed.
    if (wasDown == isDown)
        return false;
    QMetaObject::invokeMethod(
        this,
        [this, isDown] {
            const auto& callback = isDown ? onPress : onRelease;
            if (callback)
                callback();
        },
        Qt::QueuedConnection);
    return true;
}

void BareModifierListener::statusChanged(KeyEventTap::Status status)
{
    switch (status) {
    case KeyEventTap::Status::active:
        // An active tap may still be one that only listens, so this is checked before the level is
        // logged.
        if (!m_tap->suppressing())
            m_log.error("Key grab failed twice; falling back to listening only. The bare modifier still reaches "
                        "other applications — suppression is unavailable.");
        m_log.info("BareModifierListener tap active at %1 level",
            m_tap->suppressing() ? QStringLiteral("HID") : QStringLiteral("Session"));
        break;
    case KeyEventTap::Status::failed:
        m_log.error("Key event tap failed at all levels (grab retry + listen-only fallback). Bare-modifier hotkey "
                    "is non-functional.");
        break;
    case KeyEventTap::Status::reconnecting:
        m_log.error("BareModifierListener lost its display connection; reconnecting");
        break;
    case KeyEventTap::Status::stopped:
    case KeyEventTap::Status::installing:
        break;
    }
}

std::optional<QString> BareModifierListener::heartbeatMessage() const
{
    switch (m_tap->status()) {
    case KeyEventTap::Status::active:
        return QStringLiteral("Heartbeat: BareModifierListener tap still active at %1 level")
            .arg(m_tap->suppressing() ? QStringLiteral("HID") : QStringLiteral("Session"));
    case KeyEventTap::Status::reconnecting:
        return QStringLiteral("Heartbeat: BareModifierListener tap inactive — display connection lost, reconnecting");
    case KeyEventTap::Status::installing:
        return QStringLiteral("Heartbeat: BareModifierListener tap not installed yet");
    case KeyEventTap::Status::failed:
    case KeyEventTap::Status::stopped:
        break;
    }
    // An empty result also makes the heartbeat thread finish.
    return std::nullopt;
}

void BareModifierListener::startHeartbeat()
{
    {
        std::lock_guard lock(m_heartbeatMutex);
        // stopHeartbeat() leaves this set, and without clearing it a new thread would end at once.
        m_heartbeatStop = false;
    }
    m_heartbeat = QThread::create([this] {
        std::unique_lock lock(m_heartbeatMutex);
        // wait_for gives true once a stop is asked for, which ends the loop, and false when the
        // interval runs out, which logs a beat. With the default of 60 seconds, the first beat
        // comes a minute after the start.
        while (!m_heartbeatWake.wait_for(lock, m_heartbeatInterval, [this] { return m_heartbeatStop; })) {
            const auto message = heartbeatMessage();
            if (!message)
                return;
            m_log.info("%1", *message);
        }
    });
    m_heartbeat->setObjectName(QString::fromLatin1(heartbeatThreadName));
    m_heartbeat->start();
}

void BareModifierListener::stopHeartbeat()
{
    // Lets stop() and the destructor both call this, whether or not a heartbeat was ever started.
    if (!m_heartbeat)
        return;
    {
        // Set under the mutex so the change cannot fall between the thread's check and its wait.
        // The wake-up would then be missed and the join could last a whole interval.
        std::lock_guard lock(m_heartbeatMutex);
        m_heartbeatStop = true;
    }
    m_heartbeatWake.notify_all();
    // A QThread must have finished before it is deleted. This also covers a heartbeat that ended
    // by itself, whose object is still kept here.
    m_heartbeat->wait();
    delete m_heartbeat;
    m_heartbeat = nullptr;
}

} // namespace quorvik
