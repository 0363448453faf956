/*
 * Samples the microphone level at a steady rate into a history of fixed length and turns the
 * present level into a decibel text and a verdict. Switching the model on starts the monitor and
 * the timer together, and switching it off stops both. Each timeout runs one tick, which shifts a
 * reading in and announces what changed, and then arms the timer again. The getters ask the
 * monitor at every call, so they may already differ from what the last tick announced.
 */
#include "Views/Modals/TestMicModel.h"

#include "Audio/Meters/MicLevelMonitor.h"
#include "Utilities/FireAndForget.h"

#include <algorithm>
#include <cmath>

namespace quorvik {

TestMicModel::TestMicModel(
    MicLevelMonitor* monitor, MakeTimer makeTimer, std::function<void()> onClose, QObject* parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_timer(makeTimer ? makeTimer() : std::make_unique<ContinuousTimer>())
    , m_onClose(std::move(onClose))
    , m_history(barCount, 0.0f)
{
    // The tick's signals may lead a receiver to switch the model off, so m_active is tested after
    // it; otherwise the timer would be started again behind setActive(false). By then m_ticks
    // already counts this tick and selects the next wait.
    connect(m_timer.get(), &ContinuousTimer::timeout, this, [this] {
        tick();
        if (m_active)
            m_timer->start(tickInterval(m_ticks));
    });
    if (m_monitor) {
        // The level changes with every buffer the microphone delivers; the readout and
        // the verdict follow the bars' ticks instead, so the modal redraws at their pace.
        connect(m_monitor, &MicLevelMonitor::stateChanged, this, &TestMicModel::monitorChanged);
    }
}

TestMicModel::~TestMicModel()
{
    // A model destroyed while active lets go of the monitor here. One that is already off returns
    // early and does not stop the monitor a second time.
    setActive(false);
}

void TestMicModel::setActive(bool active)
{
    // One showing per model: a modal item let go by its host may turn enabled again on
    // its way out, and must not start (or later stop) the shared monitor then.
    if (active == m_active || (active && m_ended))
        return;
    m_active = active;
    m_ended = !active;
    if (active) {
        if (m_monitor)
            fireAndForget(m_monitor->start());
        m_ticks = 0;
        m_timer->start(tickInterval(0));
    } else {
        m_timer->stop();
        if (m_monitor)
            m_monitor->stop();
    }
    emit activeChanged();
}

void TestMicModel::close()
{
    // The callback may destroy this model and m_onClose with it, so a local copy keeps the
    // function alive while it runs.
    const std::function<void()> onClose = m_onClose;
    if (onClose)
        onClose();
}

void TestMicModel::tick()
{
    // One out, one in: the history starts as 48 zeros and keeps that length, so there is a reading
    // to remove at every tick.
    m_history.removeFirst();
    m_history.append(level());
    ++m_ticks;
    emit historyChanged();
    QString readout = dbReadout();
    QString quality = qualityDescription();
    // The decibel text is rounded to whole numbers, so small changes of level announce nothing.
    // Both remembered texts start empty, so the first tick announces.
    if (readout != m_shownReadout || quality != m_shownQuality) {
        m_shownReadout = std::move(readout);
        m_shownQuality = std::move(quality);
        emit monitorChanged();
    }
}

std::chrono::milliseconds TestMicModel::tickInterval(quint64 n)
{
    // Subtracts two rounded-down tick times, so the rounding does not pile up: the waits run 33,
    // 33, 34 ms and three ticks take exactly 100 ms. A constant 33 ms would fit 30 ticks into 990
    // ms.
    return std::chrono::milliseconds((n + 1) * 1000 / 30 - n * 1000 / 30);
}

float TestMicModel::level() const
{
    return m_monitor ? m_monitor->level() : 0.0f;
}

MicState TestMicModel::state() const
{
    return m_monitor ? m_monitor->state() : MicState::idle;
}

QList<qreal> TestMicModel::samples() const
{
    QList<qreal> out;
    out.reserve(barCount);
    for (int i = 0; i < barCount; ++i)
        out << qreal(sample(m_history, i, barCount));
    return out;
}

QString TestMicModel::dbReadout() const
{
    return dbReadout(level());
}

QString TestMicModel::qualityDescription() const
{
    return qualityDescription(state(), level());
}

bool TestMicModel::isDenied() const
{
    return state() == MicState::denied;
}

QString TestMicModel::deniedText()
{
    return QStringLiteral(
        "Microphone access is denied. Open Settings → Privacy & Security → Microphone to grant access.");
}

QString TestMicModel::dbReadout(float level)
{
    // Not a number is not above 0 either.
    if (!(level > 0))
        return QStringLiteral("−∞ dB");
    // Full scale, a level of 1, reads "+0 dB"; half of it, 0.5, gives -6.02 and reads "-6 dB".
    return QString::asprintf("%+.0f dB", 20.0 * std::log10(double(level)));
}

QString TestMicModel::qualityDescription(MicState state, float level)
{
    switch (state) {
    case MicState::denied:
        return QStringLiteral("permission denied");
    case MicState::idle:
    case MicState::error:
        return QStringLiteral("starting…");
    case MicState::running:
        break;
    }
    // Both limits belong to the good range: exactly 0.05 or 0.85 still "looks good".
    if (level < 0.05f)
        return QStringLiteral("too quiet — speak up or move closer");
    if (level > 0.85f)
        return QStringLiteral("very loud — back off slightly");
    return QStringLiteral("level looks good");
}

float TestMicModel::sample(const QList<float>& history, int index, int count)
{
    const qsizetype n = history.size();
    if (n == 0)
        return 0;
    // Spreads the bars from the oldest reading to the newest: 5 bars over 48 readings fall on 0,
    // 11.75, 23.5, 35.25 and 47 and take readings 0, 12, 24, 35 and 47. The max keeps a single bar
    // from dividing by zero.
    const double position = double(index) * double(n - 1) / double(std::max(count - 1, 1));
    const auto nearest = static_cast<qsizetype>(std::round(position));
    return history.at(std::clamp<qsizetype>(nearest, 0, n - 1));
}

} // namespace quorvik
