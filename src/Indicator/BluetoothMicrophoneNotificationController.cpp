/*
 * Mirrors the monitor's prompt into a small panel and sends clicks back as a choice. Prompt
 * changes pass through followMonitor, which drops repeats, and setPrompt, which resets hover and
 * rectangles, announces the prompt and shows or hides the panel. The view then reports its button
 * rectangles, which become the panel's regions. While a prompt is shown, a timer keeps the panel
 * beside the indicator.
 */
#include "Indicator/BluetoothMicrophoneNotificationController.h"

namespace quorvik {

BluetoothMicrophoneNotificationController::BluetoothMicrophoneNotificationController(
    BluetoothMicrophoneMonitor& monitor, IndicatorController& indicator, std::unique_ptr<IndicatorPanel> panel,
    TimerFactory makeTimer, QObject* parent)
    : QObject(parent)
    , m_monitor(&monitor)
    , m_indicator(indicator)
    , m_panel(std::move(panel))
{
    m_positionPollingTimer = makeTimer ? makeTimer() : std::make_unique<ContinuousTimer>();
    connect(m_positionPollingTimer.get(), &ContinuousTimer::timeout, this, [this] {
        // Single-shot: each tick re-arms it while a prompt is shown.
        m_positionPollingTimer->start(pollingInterval);
        reposition();
    });
    if (m_panel) {
        m_panel->setFrame(QRect(QPoint(0, 0), panelSize));
        m_panel->container().interactionDelegate = this;
        m_panel->setAcceptsMouse(true);
    }
    connect(&monitor, &BluetoothMicrophoneMonitor::promptChanged, this,
        &BluetoothMicrophoneNotificationController::followMonitor);
    // Picks up a prompt the monitor already held before the connection was made.
    followMonitor();
}

BluetoothMicrophoneNotificationController::~BluetoothMicrophoneNotificationController()
{
    // The panel is destroyed as a member after this body; without the reset, a late event could
    // reach a partly destroyed controller.
    if (m_panel)
        m_panel->container().interactionDelegate = nullptr;
}

void BluetoothMicrophoneNotificationController::followMonitor()
{
    if (!m_monitor)
        return;
    const std::optional<BluetoothMicrophonePrompt> current = m_monitor->prompt();
    // The outer optional is empty until the first call, so a first value of "no prompt" still
    // counts as new and orders the panel out.
    if (m_lastSeen && *m_lastSeen == current)
        return;
    m_lastSeen = current;
    setPrompt(current);
}

void BluetoothMicrophoneNotificationController::setPrompt(const std::optional<BluetoothMicrophonePrompt>& prompt)
{
    m_prompt = prompt;
    // Hover and rectangles belong to the old prompt's buttons; kept, they could match a place
    // where the new prompt draws something else.
    setHovered(std::nullopt);
    m_hitRects.clear();
    pushHitRegions();
    // Announced once the old rectangles are gone: the view reports its buttons for the
    // new prompt from this signal.
    emit promptChanged();
    if (m_prompt && m_panel) {
        reposition();
        m_panel->orderFront();
        startPositionPolling();
        return;
    }
    m_positionPollingTimer->stop();
    if (m_panel)
        m_panel->orderOut();
}

void BluetoothMicrophoneNotificationController::reportHitRect(int region, const QRectF& rect)
{
    // The view sends a plain int, so it is compared with the two buttons before the cast.
    if (region == int(IndicatorHitRegion::switchMicrophone) || region == int(IndicatorHitRegion::keepMicrophone))
        reportHitRect(IndicatorHitRegion(region), rect);
}

void BluetoothMicrophoneNotificationController::reportHitRect(IndicatorHitRegion region, const QRectF& rect)
{
    if (m_panel && storeHitRect(m_hitRects, region, rect))
        pushHitRegions();
}

void BluetoothMicrophoneNotificationController::pushHitRegions()
{
    if (!m_panel)
        return;
    PassthroughContainer& container = m_panel->container();
    container.forwardsClicksToHostedView = false;
    container.hostedViewRect = QRectF();
    // Rebuilt from nothing on each call: a button not yet reported for this prompt has no region.
    container.regions.clear();
    for (IndicatorHitRegion region : { IndicatorHitRegion::keepMicrophone, IndicatorHitRegion::switchMicrophone }) {
        const auto found = m_hitRects.constFind(region);
        if (found != m_hitRects.constEnd())
            container.regions.append({ region, *found });
    }
    m_panel->containerChanged();
    m_panel->refreshHover();
}

void BluetoothMicrophoneNotificationController::reposition()
{
    if (!m_prompt || !m_panel)
        return;
    // No origin, as when the indicator has no panel or screen, leaves this panel where it is; the
    // next tick asks again.
    const auto origin = m_indicator.nearbyNotificationOrigin(panelSize);
    if (!origin || m_panel->frame().topLeft() == *origin)
        return;
    m_panel->setFrame(QRect(*origin, panelSize));
}

void BluetoothMicrophoneNotificationController::startPositionPolling()
{
    if (m_positionPollingTimer->isActive())
        return;
    m_positionPollingTimer->start(pollingInterval);
}

void BluetoothMicrophoneNotificationController::indicatorClicked(IndicatorHitRegion region)
{
    // The monitor is not owned, and the QPointer turns null if it is destroyed first.
    if (!m_monitor)
        return;
    if (region == IndicatorHitRegion::switchMicrophone)
        m_monitor->choose(BluetoothMicrophoneChoice::switchToNew);
    else if (region == IndicatorHitRegion::keepMicrophone)
        m_monitor->choose(BluetoothMicrophoneChoice::keepCurrent);
}

void BluetoothMicrophoneNotificationController::indicatorHoverChanged(std::optional<IndicatorHitRegion> region)
{
    setHovered(region);
}

void BluetoothMicrophoneNotificationController::setHovered(std::optional<IndicatorHitRegion> region)
{
    if (region == m_hoveredRegion)
        return;
    m_hoveredRegion = region;
    emit hoveredRegionChanged();
}

} // namespace quorvik
