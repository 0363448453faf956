/*
 * Advances one damped spring per bar in fixed steps, on demand. The setters end in retarget(),
 * which either snaps the bars or brings them up to the clock and gives them new goals; the timer's
 * step() makes the same advance when no level comes. An empty m_lastStep means rest: advance()
 * then does nothing. Heights, velocities and targets share an index, so whatever changes the
 * number of bars has to snap.
 */
#include "Views/Indicator/IndicatorBarSprings.h"

#include "Views/Indicator/IndicatorWaveforms.h"

#include <QElapsedTimer>

#include <cmath>

namespace quorvik {

namespace {

std::chrono::milliseconds monotonicNow()
{
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return std::chrono::milliseconds(started.elapsed());
}

// At most this much motion is made up at once (a main thread that stalled); a spring
// settles well within it.
constexpr std::chrono::milliseconds longestCatchUp { 2000 };

} // namespace

IndicatorBarSprings::IndicatorBarSprings(QObject* parent)
    : QObject(parent)
    , m_spring(IndicatorSpring::parameters(0.15, 0.6))
    , m_clock(monotonicNow)
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &IndicatorBarSprings::step);
}

void IndicatorBarSprings::setSpectrum(bool spectrum)
{
    if (m_spectrum == spectrum)
        return;
    m_spectrum = spectrum;
    emit spectrumChanged();
    retarget(true);
}

void IndicatorBarSprings::setHeightScale(double scale)
{
    if (m_heightScale == scale)
        return;
    m_heightScale = scale;
    emit heightScaleChanged();
    retarget(true);
}

void IndicatorBarSprings::setLevels(const QList<float>& levels)
{
    if (m_levels == levels)
        return;
    m_levels = levels;
    emit levelsChanged();
    retarget(false);
}

void IndicatorBarSprings::setClock(Clock clock)
{
    // An empty function brings back the monotonic clock, so m_clock can be called without a check.
    m_clock = clock ? std::move(clock) : Clock(monotonicNow);
}

QList<double> IndicatorBarSprings::targets() const
{
    const auto bars = m_spectrum ? IndicatorWaveforms::Bars::spectrum : IndicatorWaveforms::Bars::waveform;
    QList<double> out;
    const int count = IndicatorWaveforms::barCount(bars);
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(IndicatorWaveforms::barHeight(bars, i, m_heightScale, m_levels));
    return out;
}

void IndicatorBarSprings::componentComplete()
{
    m_building = false;
    retarget(true);
}

void IndicatorBarSprings::retarget(bool atOnce)
{
    if (m_building)
        return;
    // The first levels of an object made without the QML parser find no heights yet, so they snap
    // too.
    if (atOnce || m_heights.size() != m_targets.size() || m_heights.isEmpty()) {
        m_targets = targets();
        m_velocities = QList<double>(m_targets.size(), 0.0);
        m_lastStep.reset();
        m_pause.stop();
        publish(m_targets);
        return;
    }
    // The time already passed belongs to the old targets; replacing them first would move the bars
    // towards a level that has only just come.
    advance();
    if (QList<double> next = targets(); next != m_targets) {
        m_targets = std::move(next);
        // From rest, motion starts counting now; springs already moving keep their own instant and
        // its leftover.
        if (!m_lastStep)
            m_lastStep = m_clock();
    }
    // Levels keep coming: the timer waits behind them.
    const std::chrono::milliseconds wait = m_pace.arrived(m_clock());
    // Starting a running timer again puts it off, so it fires only once levels pause.
    if (m_lastStep)
        m_pause.start(wait);
}

void IndicatorBarSprings::step()
{
    advance();
    if (m_lastStep)
        m_pause.start(pauseStep);
}

void IndicatorBarSprings::advance()
{
    if (!m_lastStep)
        return;
    const std::chrono::milliseconds now = m_clock();
    const std::chrono::milliseconds elapsed = std::min(now - *m_lastStep, longestCatchUp);
    // Whole steps only: 40 ms gives 2 steps and leaves m_lastStep 8 ms before now. After a stall
    // of 5000 ms, 2000 ms count, which is 125 steps, and the rest is dropped.
    const auto steps = elapsed / stepLength;
    if (steps <= 0)
        return;
    // The part of a step left over counts towards the next one, as in QML's animation.
    *m_lastStep = now - (elapsed - steps * stepLength);
    QList<double> heights = m_heights;
    const double seconds = std::chrono::duration<double>(stepLength).count();
    bool settled = true;
    for (qsizetype i = 0; i < heights.size(); ++i) {
        double& x = heights[i];
        double& v = m_velocities[i];
        const double target = m_targets[i];
        for (qint64 s = 0; s < steps; ++s) {
            // The velocity is updated first and the new value moves the bar. It is per second, so
            // 10 moves the height by 0.16 in a step, while the spring and damping factors apply
            // once per step.
            v = v + m_spring.spring * (target - x) - m_spring.damping * v;
            x += v * seconds;
        }
        // Both must be small: a bar crossing its target is near but fast, and one at its turning
        // point is slow but far.
        if (std::abs(v) < epsilon && std::abs(target - x) < epsilon) {
            v = 0;
            x = target;
        } else {
            settled = false;
        }
    }
    // One moving bar keeps them all going. Once m_lastStep is empty, step() does not start the
    // timer again.
    if (settled) {
        m_lastStep.reset();
        m_pause.stop();
    }
    publish(std::move(heights));
}

void IndicatorBarSprings::publish(QList<double> heights)
{
    // Equal heights emit nothing, so bars at rest cause no repaint.
    if (heights == m_heights)
        return;
    m_heights = std::move(heights);
    ++m_publications;
    emit heightsChanged();
}

} // namespace quorvik
