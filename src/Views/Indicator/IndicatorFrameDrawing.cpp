/*
 * Paints either a set of dots or a wave line as a function of the time at the moment of painting.
 * While it runs, each redraw() asks for a frame and sets a single-shot timer for the next, so the
 * frames chain themselves; a new level paints sooner and puts the timer off. The clock and the
 * paint count are shared by all instances.
 */
#include "Views/Indicator/IndicatorFrameDrawing.h"

#include "Views/Indicator/IndicatorWaveforms.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvik {

namespace {

// Held inside a function, so it is built on first use, whatever the order in which other statics
// are set up.
std::function<double()>& clock()
{
    static std::function<double()> current = [] { return IndicatorWaveforms::referenceTime(); };
    return current;
}

quint64 paints = 0;

} // namespace

IndicatorFrameDrawing::IndicatorFrameDrawing(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_nextFrame.setSingleShot(true);
    connect(&m_nextFrame, &QTimer::timeout, this, [this] { redraw(); });
}

void IndicatorFrameDrawing::setSpinner(bool spinner)
{
    if (m_spinner == spinner)
        return;
    m_spinner = spinner;
    emit drawingChanged();
    // Also restarts a running timer at the new look's interval.
    redraw();
}

void IndicatorFrameDrawing::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
    // Stopping asks for no repaint, so the last frame stays on screen.
    if (running)
        redraw();
    else
        m_nextFrame.stop();
}

void IndicatorFrameDrawing::redraw(std::optional<std::chrono::milliseconds> wait)
{
    update();
    // Starting an active timer replaces its wait, so at most one frame is pending. When not
    // running, the item is painted once and nothing follows.
    if (m_running)
        m_nextFrame.start(wait.value_or(m_spinner ? spinnerFrame : wavePause));
}

void IndicatorFrameDrawing::setProcessingPalette(bool processing)
{
    if (m_processingPalette == processing)
        return;
    m_processingPalette = processing;
    emit drawingChanged();
    // Only the colours change, so the timer keeps its moment.
    update();
}

// For the wave, each changed set of levels paints at once, and the pace decides how long the timer
// then waits. It is given the clock in whole milliseconds: 1.25 s becomes 1250.
void IndicatorFrameDrawing::setLevels(const QList<float>& levels)
{
    if (m_levels == levels)
        return;
    m_levels = levels;
    emit levelsChanged();
    // The spinner shows no level.
    if (!m_spinner)
        redraw(m_pace.arrived(std::chrono::milliseconds(qint64(frameTime() * 1000))));
}

void IndicatorFrameDrawing::setClock(std::function<double()> clockFunction)
{
    // An empty function restores the reference time.
    clock() = clockFunction ? std::move(clockFunction) : [] { return IndicatorWaveforms::referenceTime(); };
}

double IndicatorFrameDrawing::frameTime()
{
    return clock()();
}

quint64 IndicatorFrameDrawing::paintCount()
{
    return paints;
}

void IndicatorFrameDrawing::paint(QPainter* painter)
{
    ++paints;
    // Read once, so everything in the frame shows the same instant.
    const double t = frameTime();
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_spinner) {
        painter->setPen(Qt::NoPen);
        const double d = IndicatorWaveforms::spinnerDotDiameter;
        for (const auto& dot : IndicatorWaveforms::spinnerDots(w, h, t)) {
            QColor white(Qt::white);
            white.setAlphaF(float(dot.opacity));
            painter->setBrush(white);
            painter->drawEllipse(dot.centre, d / 2, d / 2);
        }
        return;
    }
    const QPolygonF points = IndicatorWaveforms::wavePoints(w, h, m_levels, t);
    // A line needs two points; with fewer the item stays empty.
    if (points.size() < 2)
        return;
    const auto variant
        = m_processingPalette ? IndicatorWaveforms::Variant::processing : IndicatorWaveforms::Variant::recording;
    painter->setBrush(Qt::NoBrush);
    // The wide glow goes down first, 3 across, and the 1.2 stroke over it; the other way round the
    // glow would cover the line.
    painter->setPen(QPen(IndicatorWaveforms::glowColor(variant), 3));
    painter->drawPolyline(points);
    painter->setPen(QPen(IndicatorWaveforms::strokeColor(variant), 1.2));
    painter->drawPolyline(points);
}

} // namespace quorvik
