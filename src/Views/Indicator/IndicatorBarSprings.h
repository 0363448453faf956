#pragma once

#include "Views/Indicator/IndicatorLevelPace.h"
#include "Views/Indicator/IndicatorSpring.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvik {

// The level bars' heights, each following its target height on the bars' spring
// (response 0.15 s, damping 0.6) as QML's SpringAnimation would move it, in the same
// 16 ms steps. The springs are stepped here when a level arrives, not on every frame
// of the display, so the bars ask for one frame per level: each arrival first brings
// the springs up to that moment under the targets they had, then gives them the new
// targets. While levels pause (a silent microphone publishes none), a timer steps them
// on until they settle: first after a little longer than the levels have been coming
// (IndicatorLevelPace), then every 50 ms. What the bars are made
// with, and a change of look or size, is taken at once, with no motion. Main thread
// only.
class IndicatorBarSprings : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool spectrum READ spectrum WRITE setSpectrum NOTIFY spectrumChanged)
    Q_PROPERTY(double heightScale READ heightScale WRITE setHeightScale NOTIFY heightScaleChanged)
    Q_PROPERTY(QList<float> levels READ levels WRITE setLevels NOTIFY levelsChanged)
    Q_PROPERTY(QList<double> heights READ heights NOTIFY heightsChanged)
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    static constexpr std::chrono::milliseconds stepLength { 16 };
    // The recorders publish at most 30 levels a second; past one and a half of their
    // periods without one (or of the pace the levels came at, if slower) the springs go
    // on by themselves, a step every 50 ms.
    static constexpr std::chrono::milliseconds pauseStep { 50 };
    static constexpr double epsilon = 0.05;

    explicit IndicatorBarSprings(QObject* parent = nullptr);

    bool spectrum() const { return m_spectrum; }
    void setSpectrum(bool spectrum);
    double heightScale() const { return m_heightScale; }
    void setHeightScale(double scale);
    const QList<float>& levels() const { return m_levels; }
    void setLevels(const QList<float>& levels);
    const QList<double>& heights() const { return m_heights; }

    void classBegin() override { m_building = true; }
    void componentComplete() override;

    // Tests drive time themselves: a clock, and the pause timer's step.
    void setClock(Clock clock);
    void step();
    bool isMoving() const { return m_lastStep.has_value(); }
    // How long the springs wait for the next level before they step by themselves;
    // none while they rest.
    std::optional<std::chrono::milliseconds> pauseWait() const
    {
        if (!m_pause.isActive())
            return std::nullopt;
        return m_pause.intervalAsDuration();
    }
    // How many times the heights were published.
    int publications() const { return m_publications; }

signals:
    void spectrumChanged();
    void heightScaleChanged();
    void levelsChanged();
    void heightsChanged();

private:
    QList<double> targets() const;
    // Moves every spring on to now under the current targets.
    void advance();
    // Takes the targets: at once for a new set of bars, else as the springs' new goal.
    void retarget(bool atOnce);
    void publish(QList<double> heights);

    // Between classBegin() and componentComplete(): every value is the first one.
    bool m_building = false;
    bool m_spectrum = false;
    double m_heightScale = 0;
    QList<float> m_levels;
    QList<double> m_targets;
    QList<double> m_heights;
    QList<double> m_velocities;
    IndicatorSpring::Parameters m_spring;
    Clock m_clock;
    // The instant the springs were last brought up to; none while at rest.
    std::optional<std::chrono::milliseconds> m_lastStep;
    QTimer m_pause;
    IndicatorLevelPace m_pace { pauseStep };
    int m_publications = 0;
};

} // namespace quorvik
