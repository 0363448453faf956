#pragma once

#include "Audio/Meters/BluetoothMicrophoneMonitor.h"
#include "Audio/Meters/BluetoothMicrophonePrompt.h"
#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorHitRegion.h"
#include "Indicator/IndicatorPanel.h"
#include "Utilities/ContinuousTimer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// Shows the Bluetooth-microphone monitor's prompt in a panel of its own beside the
// indicator, and turns clicks on its two buttons into the monitor's answer. The panel
// takes the pointer only over the buttons and never the focus, so dictation into
// another program goes on undisturbed. Main thread only.
class BluetoothMicrophoneNotificationController : public QObject, public IndicatorInteractionDelegate {
    Q_OBJECT
    Q_PROPERTY(bool hasPrompt READ hasPrompt NOTIFY promptChanged)
    Q_PROPERTY(QString newName READ newName NOTIFY promptChanged)
    Q_PROPERTY(int hoveredRegion READ hoveredRegionValue NOTIFY hoveredRegionChanged)
public:
    static constexpr QSize panelSize { 364, 116 };
    static constexpr std::chrono::milliseconds pollingInterval { 50 };
    using TimerFactory = std::function<std::unique_ptr<ContinuousTimer>()>;

    // `panel` may be null (nothing is shown); `makeTimer` makes the polling timer.
    BluetoothMicrophoneNotificationController(BluetoothMicrophoneMonitor& monitor, IndicatorController& indicator,
        std::unique_ptr<IndicatorPanel> panel, TimerFactory makeTimer = {}, QObject* parent = nullptr);
    ~BluetoothMicrophoneNotificationController() override;

    const std::optional<BluetoothMicrophonePrompt>& prompt() const { return m_prompt; }
    bool hasPrompt() const { return m_prompt.has_value(); }
    QString newName() const { return m_prompt ? m_prompt->newName : QString(); }
    std::optional<IndicatorHitRegion> hoveredRegion() const { return m_hoveredRegion; }
    IndicatorPanel* panel() const { return m_panel.get(); }

    // A button's rectangle in the prompt view's coordinates (origin top left). The view
    // reports its buttons again for every new prompt: each prompt starts with none.
    Q_INVOKABLE void reportHitRect(int region, const QRectF& rect);
    void reportHitRect(IndicatorHitRegion region, const QRectF& rect);

    void indicatorClicked(IndicatorHitRegion region) override;
    void indicatorHoverChanged(std::optional<IndicatorHitRegion> region) override;

signals:
    void promptChanged();
    void hoveredRegionChanged();

private:
    void followMonitor();
    void setPrompt(const std::optional<BluetoothMicrophonePrompt>& prompt);
    void pushHitRegions();
    void reposition();
    void startPositionPolling();
    void setHovered(std::optional<IndicatorHitRegion> region);
    int hoveredRegionValue() const { return m_hoveredRegion ? int(*m_hoveredRegion) : -1; }

    QPointer<BluetoothMicrophoneMonitor> m_monitor;
    IndicatorController& m_indicator;
    std::unique_ptr<IndicatorPanel> m_panel;
    std::unique_ptr<ContinuousTimer> m_positionPollingTimer;
    std::optional<BluetoothMicrophonePrompt> m_prompt;
    // The monitor's last value seen, so a repeated announcement changes nothing.
    std::optional<std::optional<BluetoothMicrophonePrompt>> m_lastSeen;
    std::optional<IndicatorHitRegion> m_hoveredRegion;
    QHash<IndicatorHitRegion, QRectF> m_hitRects;
};

} // namespace quorvik
