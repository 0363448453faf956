/*
 * Passes each level the meter reports through noteLevel, which shifts the history and counts
 * voiced levels until the voice is confirmed. setActive ties the meter and the voice state to the
 * pane being shown. A refused microphone can raise the alert from the meter's state signal and
 * from the check after its start; setShowMicAlert drops the repeat.
 */
#include "Views/Screens/Onboarding/MicCheckModel.h"

#include "Audio/Meters/MicLevelMeter.h"
#include "Shell/PermissionsService.h"
#include "Utilities/FireAndForget.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quorvik {

namespace {

// Holds the meter until its start is over, whatever became of the pane meanwhile.
QCoro::Task<> startAndCheck(std::shared_ptr<MicLevelMeter> meter, QPointer<MicCheckModel> model)
{
    // Both parameters are taken by value, so they live in the coroutine's frame across the wait.
    // The model is held weakly and tested only afterwards, as the pane may be gone by then.
    auto starting = meter->start();
    co_await starting;
    if (model && meter->state() == MeterState::denied)
        model->setShowMicAlert(true);
}

} // namespace

MicCheckModel::MicCheckModel(std::shared_ptr<MicLevelMeter> meter, PermissionsService* permissions,
    std::function<ContinuousInstant()> now, QObject* parent)
    : QObject(parent)
    , m_meter(std::move(meter))
    , m_permissions(permissions)
    , m_now(now ? std::move(now) : std::function<ContinuousInstant()>(&ContinuousClock::now))
    , m_history(historyLength, 0.0f)
{
    connect(m_meter.get(), &MicLevelMeter::levelChanged, this, [this] { noteLevel(m_meter->level()); });
    connect(m_meter.get(), &MicLevelMeter::levelChanged, this, &MicCheckModel::readoutChanged);
    connect(m_meter.get(), &MicLevelMeter::stateChanged, this, [this] {
        emit stateChanged();
        if (m_meter->state() == MeterState::denied)
            setShowMicAlert(true);
    });
}

MicCheckModel::~MicCheckModel()
{
    // A hidden pane has already stopped its meter in setActive. One destroyed while shown must do
    // it here, because a start still pending shares the meter and keeps it alive.
    if (m_active)
        m_meter->stop();
}

// The scale is linear: level 0 reads -50 dB, 0.5 reads -25 and 1 reads 0.
QString MicCheckModel::readout(float level, const QList<float>& history)
{
    // Rounded to a whole number first, so a level just under 1 reads "0 dB", never "-0 dB".
    const int db = qRound(level * 50.0f - 50.0f);
    // A full history of 36 starts at index 28, leaving the last 8 levels; a shorter one is used
    // whole. An empty one reads as quiet, and the end check keeps max_element's result from being
    // dereferenced then.
    const qsizetype from = std::max<qsizetype>(0, history.size() - readoutWindow);
    const auto last = history.cbegin() + from;
    const bool clean = last != history.cend() && *std::max_element(last, history.cend()) > cleanThreshold;
    return QStringLiteral("%1 dB \u00b7 %2").arg(db).arg(clean ? QStringLiteral("clean") : QStringLiteral("quiet"));
}

QVariantList MicCheckModel::historyValues() const
{
    QVariantList out;
    out.reserve(m_history.size());
    for (float v : m_history)
        out.append(static_cast<double>(v));
    return out;
}

void MicCheckModel::setShowMicAlert(bool show)
{
    if (show == m_showMicAlert)
        return;
    m_showMicAlert = show;
    emit showMicAlertChanged();
}

MeterState MicCheckModel::state() const
{
    return m_meter->state();
}

QString MicCheckModel::readout() const
{
    return readout(m_meter->level(), m_history);
}

void MicCheckModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        if (!m_didStartMeter) {
            m_didStartMeter = true;
            startMeter();
        }
    } else {
        m_meter->stop();
        // The voice state is cleared before the signal, so a listener reading it back finds the
        // reset complete.
        const bool heard = m_didHearVoice;
        m_didHearVoice = false;
        m_voicedFrames = 0;
        m_firstVoiceAt.reset();
        if (heard)
            emit didHearVoiceChanged();
    }
    emit activeChanged();
}

void MicCheckModel::startMeter()
{
    fireAndForget(startAndCheck(m_meter, QPointer<MicCheckModel>(this)));
}

void MicCheckModel::noteLevel(float level)
{
    // The constructor filled the history with 36 zeros, so there is an entry to remove and the
    // length stays constant.
    m_history.removeFirst();
    m_history.append(level);
    emit historyChanged();
    emit readoutChanged();
    if (level <= voiceThreshold)
        return; // a pause between words starts nothing again
    const ContinuousInstant now = m_now();
    if (!m_firstVoiceAt)
        m_firstVoiceAt = now;
    ++m_voicedFrames;
    // Both the count and the span must be met. Voiced levels at 0, 100, 200 and 400 ms confirm on
    // the fourth; four within 100 ms do not yet. Pauses reset neither the count nor the first
    // time.
    if (!m_didHearVoice && m_voicedFrames >= voicedChangesNeeded && now - *m_firstVoiceAt >= minimumVoiceSpan) {
        m_didHearVoice = true;
        emit didHearVoiceChanged();
    }
}

void MicCheckModel::openSettings()
{
    if (m_permissions)
        m_permissions->openMicrophoneSettings();
}

} // namespace quorvik
