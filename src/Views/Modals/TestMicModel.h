#pragma once

#include "Audio/Meters/MicState.h"
#include "Utilities/ContinuousTimer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quorvik {

class MicLevelMonitor;

// The microphone test: while active (shown, not fading out) it runs the level monitor
// and, 30 times a second, moves the newest level into a window of the last 48 readings
// that the bars draw; the readout and the verdict change with those ticks. Leaving stops
// both. Main thread only.
class TestMicModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QList<qreal> samples READ samples NOTIFY historyChanged)
    Q_PROPERTY(QString dbReadout READ dbReadout NOTIFY monitorChanged)
    Q_PROPERTY(QString qualityDescription READ qualityDescription NOTIFY monitorChanged)
    Q_PROPERTY(bool denied READ isDenied NOTIFY monitorChanged)
    Q_PROPERTY(QString deniedText READ deniedText CONSTANT)
public:
    static constexpr int barCount = 48;
    using MakeTimer = std::function<std::unique_ptr<ContinuousTimer>()>;

    // `monitor` null: a test that reads nothing. `makeTimer` empty: a ContinuousTimer.
    TestMicModel(
        MicLevelMonitor* monitor, MakeTimer makeTimer, std::function<void()> onClose, QObject* parent = nullptr);
    ~TestMicModel() override;

    // Shown: runs the monitor and the ticker. Once off it stays off (one showing).
    bool isActive() const { return m_active; }
    void setActive(bool active);
    Q_INVOKABLE void close();

    const QList<float>& history() const { return m_history; }
    // The value each of the 48 bars shows.
    QList<qreal> samples() const;
    QString dbReadout() const;
    QString qualityDescription() const;
    bool isDenied() const;
    static QString deniedText();

    // The rules, by value.
    static QString dbReadout(float level);
    static QString qualityDescription(MicState state, float level);
    // Bar `index` of `count` over `history`: the nearest reading (halves away from zero).
    static float sample(const QList<float>& history, int index, int count);
    // The wait before tick `n + 1` after tick `n`, in whole milliseconds that add up to
    // 1/30 s a tick.
    static std::chrono::milliseconds tickInterval(quint64 n);

    // One tick (the timer's), for tests.
    void tick();

signals:
    void activeChanged();
    void historyChanged();
    void monitorChanged();

private:
    float level() const;
    MicState state() const;

    QPointer<MicLevelMonitor> m_monitor;
    std::unique_ptr<ContinuousTimer> m_timer;
    std::function<void()> m_onClose;
    QList<float> m_history;
    quint64 m_ticks = 0;
    // What the last tick announced, so that a tick that changes neither stays quiet.
    QString m_shownReadout;
    QString m_shownQuality;
    bool m_active = false;
    bool m_ended = false;
};

} // namespace quorvik
