/*
 * Turns connect and disconnect reports from the audio input into offers that are shown one at a
 * time. A new connection is filtered, remembered by its device id, queued and then presented. An
 * answer, the end of the display time and the loss of the device all close the shown offer through
 * finishCurrentPrompt(), which brings up the next one. Each wait carries a number, so a wait left
 * over from a closed offer changes nothing.
 */
#include "Audio/Meters/BluetoothMicrophoneMonitor.h"

#include "Utilities/FireAndForget.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace quorvik {

namespace {

// The timer is taken by value so that the coroutine owns it for as long as it is suspended.
QCoro::Task<> waitOnTimer(std::unique_ptr<ContinuousTimer> timer, std::chrono::milliseconds duration)
{
    timer->start(duration);
    co_await qCoro(timer.get(), &ContinuousTimer::timeout);
    // Deleting the timer directly would destroy the sender while its emission is still on the
    // stack, so ownership goes to the event loop.
    timer.release()->deleteLater(); // resumed from within its own signal
}

// Everything is passed by value because the task outlives the call that starts it, and may outlive
// the monitor too.
QCoro::Task<> dismissAfter(QPointer<BluetoothMicrophoneMonitor> monitor, BluetoothMicrophoneMonitor::Wait wait,
    std::chrono::milliseconds duration, std::function<void()> then)
{
    co_await wait(duration);
    if (monitor)
        then();
}

} // namespace

BluetoothMicrophoneMonitor::BluetoothMicrophoneMonitor(AudioInput& input, UserDefaults& defaults,
    std::chrono::milliseconds displayDuration, Wait wait, TimerFactory makeTimer, QObject* parent)
    : QObject(parent)
    , m_input(input)
    , m_devices(input, defaults)
    , m_displayDuration(displayDuration)
    , m_wait(std::move(wait))
{
    // A given wait takes precedence; makeTimer is then not used.
    if (!m_wait) {
        if (!makeTimer)
            makeTimer = [] { return std::make_unique<ContinuousTimer>(); };
        // Each wait gets its own timer, since the wait of a prompt answered early keeps running
        // beside the next prompt's wait.
        m_wait = [makeTimer](std::chrono::milliseconds d) { return waitOnTimer(makeTimer(), d); };
    }
}

void BluetoothMicrophoneMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    // The input reports from any thread; the monitor looks at the news on its own.
    connect(
        &m_input, &AudioInput::deviceConnected, this,
        [this](const AudioInputDeviceInfo& device) { handleConnected(device); }, Qt::QueuedConnection);
    connect(
        &m_input, &AudioInput::deviceDisconnected, this,
        [this](const AudioInputDeviceInfo& device) { handleDisconnected(device); }, Qt::QueuedConnection);
}

void BluetoothMicrophoneMonitor::setPrompt(std::optional<BluetoothMicrophonePrompt> prompt)
{
    if (m_prompt == prompt)
        return;
    m_prompt = std::move(prompt);
    emit promptChanged();
}

void BluetoothMicrophoneMonitor::handleConnected(const AudioInputDeviceInfo& device)
{
    // A Bluetooth headset's output brings a monitor source: not a microphone.
    if (!device.isMicrophone || !m_devices.isBluetooth(device))
        return;
    // Returns before the id is remembered, so the later disconnect of this device finds nothing to
    // undo.
    if (m_devices.selectedUniqueID() == device.uniqueID) {
        m_log.info(
            QStringLiteral("Bluetooth microphone connected and is already the selected microphone: '%1'"), device.name);
        return;
    }
    const auto current = m_devices.currentCaptureDevice(device.uniqueID);
    deviceConnected(device.uniqueID, device.name, current ? std::optional(current->uniqueID) : std::nullopt,
        current ? std::optional(current->name) : std::nullopt);
}

void BluetoothMicrophoneMonitor::deviceConnected(const QString& uniqueID, const QString& name,
    const std::optional<QString>& currentUniqueID, const std::optional<QString>& currentName)
{
    // A repeated report for a device that is still connected makes no second offer;
    // deviceDisconnected() forgets the id, so reconnecting offers it again.
    if (m_connectedIDs.contains(uniqueID))
        return;
    m_connectedIDs.insert(uniqueID);
    if (currentUniqueID && *currentUniqueID == uniqueID) {
        m_log.info(QStringLiteral("Bluetooth microphone connected and is already in use: '%1'"), name);
        return;
    }
    m_queuedPrompts.append(BluetoothMicrophonePrompt { uniqueID, name, currentUniqueID, currentName });
    m_log.info(QStringLiteral("Bluetooth microphone connected: '%1' while on '%2'"), name,
        currentName.value_or(QStringLiteral("system default")));
    presentNextPrompt();
}

void BluetoothMicrophoneMonitor::presentNextPrompt()
{
    // While a prompt is up the queue just grows; finishCurrentPrompt() calls here again once it is
    // closed.
    if (m_prompt || m_queuedPrompts.isEmpty())
        return;
    const BluetoothMicrophonePrompt next = m_queuedPrompts.takeFirst();
    setPrompt(next);
    scheduleDismissal(next.newUniqueID);
}

void BluetoothMicrophoneMonitor::scheduleDismissal(const QString& uniqueID)
{
    // For example, the first prompt waits as number 1, an answer moves the counter to 2 and the
    // next prompt waits as 3. When wait 1 ends it finds 3 and leaves the newer prompt alone.
    const quint64 number = ++m_dismissal;
    QPointer<BluetoothMicrophoneMonitor> self(this);
    fireAndForget(dismissAfter(self, m_wait, m_displayDuration, [self, number, uniqueID] {
        BluetoothMicrophoneMonitor* m = self.data();
        if (!m || m->m_dismissal != number)
            return;
        if (!m->m_prompt || m->m_prompt->newUniqueID != uniqueID)
            return;
        m->m_log.info(QStringLiteral("Bluetooth microphone prompt dismissed automatically after five seconds"));
        m->finishCurrentPrompt();
    }));
}

void BluetoothMicrophoneMonitor::finishCurrentPrompt()
{
    ++m_dismissal; // the pending wait, if any, finds itself outdated
    setPrompt(std::nullopt);
    presentNextPrompt();
}

void BluetoothMicrophoneMonitor::choose(BluetoothMicrophoneChoice choice)
{
    if (!m_prompt)
        return;
    const BluetoothMicrophonePrompt shown = *m_prompt;
    // Keeping the current microphone is a selection as well: its id is selected, or the empty id
    // when there was none.
    m_devices.select(shown.uniqueID(choice));
    if (choice == BluetoothMicrophoneChoice::switchToNew)
        m_log.info(QStringLiteral("User switched to Bluetooth microphone '%1'"), shown.newName);
    else
        m_log.info(QStringLiteral("User kept '%1'"), shown.currentName.value_or(QStringLiteral("system default")));
    finishCurrentPrompt();
}

void BluetoothMicrophoneMonitor::handleDisconnected(const AudioInputDeviceInfo& device)
{
    deviceDisconnected(device.uniqueID, device.name);
}

void BluetoothMicrophoneMonitor::deviceDisconnected(const QString& uniqueID, const QString& name)
{
    // Ids that were never remembered, or were already removed, end here.
    if (!m_connectedIDs.remove(uniqueID))
        return;
    // An offer still in the queue is dropped, so the user is not asked about a device that has
    // gone.
    m_queuedPrompts.removeIf([&](const BluetoothMicrophonePrompt& p) { return p.newUniqueID == uniqueID; });
    if (m_prompt && m_prompt->newUniqueID == uniqueID) {
        m_log.info(QStringLiteral("Bluetooth microphone disconnected while its prompt was visible: '%1'"), name);
        finishCurrentPrompt();
    }
}

} // namespace quorvik
