#pragma once

#include "Views/Indicator/IndicatorLevelPace.h"

#include <QList>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvik {

// The indicator's drawings that move with the frame time: the wave line and the
// processing spinner. A redraw reads the clock. While `running` (the QML sets it while
// the drawing is shown, so a hidden one costs nothing), the wave redraws when a level
// arrives, and on its own only when the levels pause (a silent microphone publishes
// none): first after a little longer than the levels have been coming
// (IndicatorLevelPace), then every 50 ms; the spinner redraws at the level pace.
// Neither asks for frames at the display's own rate.
class IndicatorFrameDrawing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool spinner READ spinner WRITE setSpinner NOTIFY drawingChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(bool processingPalette READ processingPalette WRITE setProcessingPalette NOTIFY drawingChanged)
    Q_PROPERTY(QList<float> levels READ levels WRITE setLevels NOTIFY levelsChanged)
public:
    // The recorders publish at most 30 levels a second; the wave moves on by itself
    // past one and a half of their periods without one.
    static constexpr std::chrono::milliseconds spinnerFrame { 33 };
    static constexpr std::chrono::milliseconds wavePause { 50 };

    explicit IndicatorFrameDrawing(QQuickItem* parent = nullptr);

    // The spinner, else the wave line.
    bool spinner() const { return m_spinner; }
    void setSpinner(bool spinner);
    bool processingPalette() const { return m_processingPalette; }
    void setProcessingPalette(bool processing);
    const QList<float>& levels() const { return m_levels; }
    void setLevels(const QList<float>& levels);
    bool running() const { return m_running; }
    void setRunning(bool running);

    // Frame times for every drawing; tests and screenshots fix it.
    static void setClock(std::function<double()> clock);
    static double frameTime();
    // How many times drawings were painted, for the benchmark.
    static quint64 paintCount();

    void paint(QPainter* painter) override;

signals:
    void drawingChanged();
    void levelsChanged();
    void runningChanged();

private:
    // Asks for a redraw and, while running, for the next one after `wait` (else the
    // drawing's own period).
    void redraw(std::optional<std::chrono::milliseconds> wait = std::nullopt);

    bool m_spinner = false;
    bool m_processingPalette = false;
    bool m_running = false;
    QList<float> m_levels;
    QTimer m_nextFrame;
    IndicatorLevelPace m_pace { wavePause };
};

} // namespace quorvik
