/*
 * Drives the floating indicator panel as a state machine. Requests go through present and
 * presentNow, which settle the effective state and then adjust timers, paste-target tracking,
 * size, mouse policy and visibility. Pointer events come back through indicatorClicked and
 * indicatorHoverChanged, which open or close the idle bar, run callbacks or act on a card.
 * Geometry flows from the presentation row of a state's kind through panelSize and updatePanelSize
 * to reposition. Coroutines that outlive a call hold a QPointer and check a counter or the current
 * state on waking, so an outdated one changes nothing.
 */
#include "Indicator/IndicatorController.h"

#include "Config/SettingsKeys.h"
#include "Hotkeys/HotkeyService.h"
#include "Indicator/IndicatorPositioning.h"
#include "Indicator/IndicatorPresentation.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/TextUnits.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>

#include <cmath>

namespace quorvik {

using namespace std::chrono_literals;
using Kind = IndicatorState::Kind;

namespace {

// The timer is passed by value so that the coroutine owns it for the whole wait; destroyed
// earlier, it would leave the wait without its signal.
QCoro::Task<> sleepOnTimer(std::unique_ptr<ContinuousTimer> timer, std::chrono::milliseconds duration)
{
    timer->start(duration);
    auto timedOut = qCoro(timer.get(), &ContinuousTimer::timeout);
    co_await timedOut;
}

// The edge just past the last row. QRect::bottom() is one less: y 10 with height 40 gives 50 here
// and 49 there.
int end(const QRect& r)
{
    return r.y() + r.height();
}

} // namespace

std::optional<std::chrono::milliseconds> IndicatorController::defaultFade(Kind kind)
{
    return IndicatorPresentation::of(kind).fade;
}

IndicatorController::IndicatorController(
    UserDefaults& defaults, std::unique_ptr<IndicatorPanel> panel, Sleep sleep, TimerFactory makeTimer, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_panel(std::move(panel))
    , m_sleep(std::move(sleep))
    , m_levelHistory(levelHistoryLength, 0.0f)
{
    // The factory is told which timer it is making, so a caller can supply and later drive each of
    // them separately. The rest of the class uses the timers without null checks.
    if (!makeTimer)
        makeTimer = [](Timer) { return std::make_unique<ContinuousTimer>(); };
    if (!m_sleep)
        m_sleep = [](std::chrono::milliseconds d) { return sleepOnTimer(std::make_unique<ContinuousTimer>(), d); };
    m_fadeTimer = makeTimer(Timer::fade);
    m_hoverExpandTimer = makeTimer(Timer::hoverExpand);
    m_autoCollapseTimer = makeTimer(Timer::autoCollapse);
    m_resultDismissTimer = makeTimer(Timer::resultDismiss);
    m_positionPollingTimer = makeTimer(Timer::positionPolling);

    // Idle is only a request: presentNow turns it into hidden when the indicator is not set to
    // stay visible.
    connect(m_fadeTimer.get(), &ContinuousTimer::timeout, this, [this] { show(IndicatorState::idle()); });
    connect(m_hoverExpandTimer.get(), &ContinuousTimer::timeout, this, [this] {
        // The delay started over an idle, collapsed bar, but another state may have come since.
        if (m_state.isIdle() && !m_isExpanded)
            expand();
    });
    connect(m_autoCollapseTimer.get(), &ContinuousTimer::timeout, this, [this] {
        if (!m_isExpanded)
            return;
        collapse();
        // Learned terms are held back while the control cluster is open; with it closed they may
        // get their turn.
        showQueuedLearnedTermsIfFree();
    });
    connect(m_positionPollingTimer.get(), &ContinuousTimer::timeout, this, &IndicatorController::pollPosition);
    connect(m_resultDismissTimer.get(), &ContinuousTimer::timeout, this, &IndicatorController::dismissResult);
    m_pasteTargetMonitor.onChange
        = [self = QPointer<IndicatorController>(this)](const std::optional<PasteTargetSnapshot>& target) {
              if (self)
                  self->pasteTargetDidChange(target);
          };

    if (m_panel) {
        m_panel->container().interactionDelegate = this;
        m_panel->setAcceptsMouse(false);
        m_panel->setFrame(QRect(QPoint(0, 0), hiddenSize));
        m_panel->onActiveScreenChange = [this] { activeScreenChanged(); };
    }
    loadWaveformStyle();
    m_log.info(QStringLiteral("IndicatorController initialized"));
    // Takes the ordinary path, so with the always-visible setting on, which is also its default,
    // this request becomes idle and the bar appears at once.
    show(IndicatorState::hidden());
}

IndicatorController::~IndicatorController()
{
    // Both hooks lead back to this object. They are cut before the members go, so that nothing the
    // panel does during its own destruction can call into the controller.
    if (m_panel) {
        m_panel->container().interactionDelegate = nullptr;
        m_panel->onActiveScreenChange = nullptr;
    }
}

void IndicatorController::show(const IndicatorState& state)
{
    present(state, std::nullopt);
}

void IndicatorController::show(const IndicatorState& state, std::chrono::milliseconds fadeAfter)
{
    present(state, fadeAfter);
}

void IndicatorController::present(const IndicatorState& requested, std::optional<std::chrono::milliseconds> fadeAfter)
{
    // Each request takes a new number, even one presented at once. A done state still waiting for
    // the fetch compares its number on waking and gives way if show was called in the meantime.
    const quint64 presentation = ++m_presentations;
    // The done state redraws the panel; while the paste's target still fetches our text
    // the display server would serve that redraw before the target's requests.
    if (requested.kind() == Kind::done && m_pasteboard && m_pasteboard->fetchPending()) {
        fireAndForget(presentOnceFetched(QPointer(this), requested, fadeAfter, presentation));
        return;
    }
    presentNow(requested, fadeAfter);
}

QCoro::Task<> IndicatorController::presentOnceFetched(QPointer<IndicatorController> self, IndicatorState state,
    std::optional<std::chrono::milliseconds> fadeAfter, quint64 presentation)
{
    // QCoro starts a task at once, so this line runs inside the caller's own call and may use self
    // unchecked. After the co_await the controller may be gone, hence the test below. The wait's
    // result is not looked at: the state is shown whether or not the fetch finished.
    auto fetched = self->m_pasteboard->waitUntilFetched(pasteFetchLimit);
    co_await fetched;
    if (self && self->m_presentations == presentation)
        self->presentNow(state, fadeAfter);
}

void IndicatorController::presentNow(
    const IndicatorState& requested, std::optional<std::chrono::milliseconds> fadeAfter)
{
    // A pending fade and a running countdown belong to the state being replaced; left alone,
    // either would send the new state to idle.
    m_fadeTimer->stop();
    clearResultCountdown();

    IndicatorState effective = requested;
    // Hidden and idle both ask for the resting state, and the setting alone decides which one it
    // is. With always-visible on, a request for hidden gives idle.
    if (effective.kind() == Kind::hidden || effective.kind() == Kind::idle)
        effective = alwaysVisible() ? IndicatorState::idle() : IndicatorState::hidden();

    // The resting state is where a queued learned-terms notice gets its turn. The caller's delay
    // was meant for the resting state, so it is dropped and the notice fades after the default for
    // its own kind.
    if (!m_queuedLearnedTerms.isEmpty() && (effective.kind() == Kind::hidden || effective.kind() == Kind::idle)
        && !m_isExpanded) {
        effective = IndicatorState::learnedTerms(takeQueuedLearnedTerms());
        fadeAfter.reset();
    }

    // Only the idle bar can be expanded. The flag must be cleared before the sizing below, which
    // reads it.
    if (!effective.isIdle() && m_isExpanded)
        clearExpansion();

    if (effective.isResultCard()) {
        // An answer starts again from the smallest transcript height and grows once the view
        // reports its text. A plain result starts from the height last stored.
        if (effective.kind() == Kind::askAnswer
            && m_askResultTranscriptHeight != IndicatorSizes::initialTranscriptHeight) {
            m_askResultTranscriptHeight = IndicatorSizes::initialTranscriptHeight;
            emit askResultTranscriptHeightChanged();
        }
    } else {
        // The dismissal timer is started by a copy; outside the cards it would cut short whatever
        // is shown next.
        m_resultDismissTimer->stop();
        setDidCopy(false);
    }

    // Set before tracking starts, because pasteTargetDidChange looks at m_state to decide whether
    // a new target resizes the panel.
    setState(effective);

    if (tracksPasteTarget(effective))
        startPasteTargetTracking();
    else
        stopPasteTargetTracking();

    if (effective.isResultCard())
        startResultCountdown();

    // Everything below concerns the panel, the automatic fade included. The state, its signals and
    // the countdown work without one.
    if (!m_panel)
        return;

    if (effective.kind() == Kind::hidden) {
        ignoreMouse();
        updatePanelSize(effective, false);
        m_panel->orderOut();
        stopPositionPolling();
        m_log.debug(QStringLiteral("Indicator state: hidden"));
        return;
    }

    // Placed before it is ordered to the front, so it appears on the screen that is active now and
    // not where it was when last hidden.
    if (!m_panel->isVisible()) {
        reposition();
        m_panel->orderFront();
    }
    applyMousePolicy(effective);
    updatePanelSize(effective, m_isExpanded);
    updatePositionPolling();
    m_log.debug(QStringLiteral("Indicator state: %1"), effective.logDescription());

    // Cards leave by their countdown, by the close button or after a copy. A fade delay passed for
    // one is ignored.
    if (effective.isResultCard())
        return;
    // The caller's delay wins over the default of the kind. When neither exists, the state stays
    // until something replaces it.
    if (!fadeAfter)
        fadeAfter = defaultFade(effective.kind());
    if (fadeAfter)
        scheduleAutoFadeToIdle(*fadeAfter);
}

void IndicatorController::scheduleAutoFadeToIdle(std::chrono::milliseconds delay)
{
    m_fadeTimer->stop();
    m_fadeTimer->start(delay);
}

// Sets hidden directly and does not go through present, so it works even with always-visible on,
// where show would turn the same request into idle.
void IndicatorController::hide()
{
    m_fadeTimer->stop();
    clearResultCountdown();
    clearExpansion();
    setState(IndicatorState::hidden());
    stopPasteTargetTracking();
    if (m_panel)
        ignoreMouse();
    // Comes after setState and clearExpansion, since the regions are worked out from the state and
    // the expansion as they are now.
    pushHitRegions();
    if (m_panel)
        m_panel->orderOut();
    stopPositionPolling();
    // The state that kept a notice waiting has just ended, so the notice may bring the panel back
    // at once.
    showQueuedLearnedTermsIfFree();
}

void IndicatorController::notePasteFocus(const QString& appID, EditableFocus focus, ContinuousInstant at)
{
    m_pasteTargetMonitor.noteProbe(appID, focus, at);
}

// Stores the state before it announces it, so slots read the new one; an equal state gives no
// signal. Sizing, regions and mouse policy are left to the caller.
void IndicatorController::setState(const IndicatorState& state)
{
    const bool changed = !(state == m_state);
    m_state = state;
    if (changed)
        emit stateChanged();
}

void IndicatorController::setDidCopy(bool value)
{
    if (m_didCopy == value)
        return;
    m_didCopy = value;
    emit didCopyChanged();
}

void IndicatorController::setExpanded(bool value)
{
    if (m_isExpanded == value)
        return;
    m_isExpanded = value;
    emit isExpandedChanged();
    // The open cluster is one reason to watch the pointer, so each change here may start or stop
    // the tick.
    updatePositionPolling();
}

void IndicatorController::setSuppressHoverExpandUntilExit(bool value)
{
    if (m_suppressHoverExpandUntilExit == value)
        return;
    m_suppressHoverExpandUntilExit = value;
    // Like the expansion, the hold is one of the conditions in pointerMatters; without this call
    // nothing might notice that the pointer has left.
    updatePositionPolling();
}

void IndicatorController::setTransformShortcutVisible(bool value)
{
    if (m_isTransformShortcutVisible == value)
        return;
    m_isTransformShortcutVisible = value;
    emit isTransformShortcutVisibleChanged();
}

void IndicatorController::setWaveformStyle(WaveformStyle style)
{
    if (m_waveformStyle == style)
        return;
    m_waveformStyle = style;
    emit waveformStyleChanged();
}

void IndicatorController::loadWaveformStyle()
{
    setWaveformStyle(quorvik::waveformStyle(m_defaults.stringValue(SettingsKeys::waveformStyle)));
}

void IndicatorController::pushLevel(float level)
{
    // A sliding window: the oldest level goes as the newest comes in, so the length stays the one
    // set in the constructor. The list must not be empty, as removeFirst requires an element.
    QList<float> history = m_levelHistory;
    history.removeFirst();
    history.append(level);
    m_levelHistory = std::move(history);
    emit levelHistoryChanged();
}

void IndicatorController::bindHotkeys(HotkeyService& hotkeys)
{
    // Binding again first drops the earlier connections, so a change is not handled twice and an
    // earlier service no longer feeds the tooltip.
    for (const auto& connection : std::as_const(m_hotkeyConnections))
        QObject::disconnect(connection);
    m_hotkeyConnections.clear();
    QPointer<HotkeyService> source(&hotkeys);
    // Reads the binding when it runs and not when the signal was sent, so several queued changes
    // settle on the latest one. The service may be gone by then, hence the QPointer.
    const auto take = [this, source] {
        if (!source || source->recordBinding() == m_recordBinding)
            return;
        m_recordBinding = source->recordBinding();
        emit recordBindingChanged();
    };
    m_hotkeyConnections.append(
        connect(&hotkeys, &HotkeyService::recordBindingChanged, this, take, Qt::QueuedConnection));
    // The first reading is queued like the later ones, so recordBindingChanged is not emitted from
    // inside this call.
    QMetaObject::invokeMethod(this, take, Qt::QueuedConnection);
    m_log.info(QStringLiteral("Bound to the record hotkey for the control cluster tooltip"));
}

// Settings -----------------------------------------------------------------------

IndicatorPosition IndicatorController::position() const
{
    return indicatorPosition(m_defaults.stringValue(SettingsKeys::indicatorPosition));
}

void IndicatorController::setPosition(IndicatorPosition position)
{
    // Saved before the move, because reposition reads the position back from the settings.
    m_defaults.setValue(SettingsKeys::indicatorPosition, rawValue(position));
    m_log.info(QStringLiteral("Indicator position changed to %1"), rawValue(position));
    reposition();
}

bool IndicatorController::alwaysVisible() const
{
    return m_defaults.boolValue(SettingsKeys::indicatorAlwaysVisible, true);
}

void IndicatorController::setAlwaysVisible(bool visible)
{
    m_defaults.setValue(SettingsKeys::indicatorAlwaysVisible, visible);
    m_log.info(QStringLiteral("Indicator alwaysVisible → %1"), visible);
    // The setting matters only to the resting state. Showing that state again lets presentNow
    // choose between hidden and idle; a recording or a card is left undisturbed.
    if (m_state.kind() == Kind::hidden || m_state.kind() == Kind::idle)
        show(m_state);
}

// Panel and placement ----------------------------------------------------------------

QSize IndicatorController::panelSize(const IndicatorState& state, bool expanded) const
{
    using namespace IndicatorSizes;
    using IndicatorPresentation::PanelSizing;
    const IndicatorPresentation::Row& row = IndicatorPresentation::of(state.kind());
    switch (row.sizing) {
    // Pill and margin are added on each axis: a pill of 100 by 30 with a margin of 20 by 10 gives
    // 120 by 40, before the width is adapted to a paste target.
    case PanelSizing::pillPlusMargin: {
        const int width = row.pill.width + row.margin.width;
        return { row.widensForPasteTarget ? IndicatorPasteTargetLayout::width(width, m_pasteTarget.has_value()) : width,
            row.pill.height + row.margin.height };
    }
    case PanelSizing::idleBar:
        // The collapsed bar takes the same panel size as the hidden state; only the open cluster
        // needs more.
        if (!expanded)
            return hiddenSize;
        return { (m_isTransformShortcutVisible ? clusterWidthWithShortcut : clusterWidth) + clusterPadding, 40 };
    // The fixed parts of the card are added to the transcript height the view reported, and the
    // sum is rounded once, since that height is fractional.
    case PanelSizing::resultCard: {
        const int chrome = state.aiProcessed() ? resultChromeAIProcessed : resultChrome;
        return { row.panel.width, qRound(chrome + m_resultTranscriptHeight + cardTranscriptPadding) };
    }
    case PanelSizing::askCard: {
        const int sources = state.sourceCount();
        // Two or more sources share one height: a third adds nothing to the card, which has click
        // regions for two.
        const int chrome = sources == 0 ? askChromeNoSources : sources == 1 ? askChromeOneSource : askChromeTwoSources;
        return { row.panel.width, qRound(chrome + m_askResultTranscriptHeight + cardTranscriptPadding) };
    }
    case PanelSizing::fixed:
        return { row.panel.width, row.panel.height };
    }
    return hiddenSize;
}

void IndicatorController::updatePanelSize(const IndicatorState& state, bool expanded)
{
    if (!m_panel)
        return;
    const QSize size = panelSize(state, expanded);
    const QRect old = m_panel->frame();
    // Keep the horizontal centre and the bottom edge until the placement rule runs.
    const int centre = old.x() + old.width() / 2;
    // For example, a frame at (100, 500) of 200 by 40 has its centre at 200 and its lower edge at
    // 540; growing to 300 by 100 puts it at (50, 440).
    m_panel->setFrame(QRect(centre - size.width() / 2, end(old) - size.height(), size.width(), size.height()));
    pushHitRegions();
    // Applies the placement rule to the new size. If no active screen is known it does nothing,
    // and the frame set above stands.
    reposition();
}

void IndicatorController::reposition()
{
    if (!m_panel)
        return;
    // The active screen, not the one the panel is on: this is what carries the panel along when
    // the user moves to another screen.
    const auto screen = m_panel->activeScreen();
    if (!screen)
        return;
    const QRect frame = m_panel->frame();
    const QPoint origin = IndicatorPositioning::origin(position(), frame.size(), *screen);
    // This runs on every polling tick, so an unchanged place must cost neither a move nor a log
    // line.
    if (frame.topLeft() == origin)
        return;
    m_panel->setFrame(QRect(origin, frame.size()));
    // The last value is the height reserved at the bottom of the screen: a frame ending at 1080
    // with an available area ending at 1040 logs 40.
    m_log.info(QStringLiteral("Reposition → origin=(%1, %2)  pos=%3  screen=%4x%5  visibleMinY=%6"), origin.x(),
        origin.y(), rawValue(position()), screen->frame.width(), screen->frame.height(),
        end(screen->frame) - end(screen->available));
}

std::optional<QPoint> IndicatorController::nearbyNotificationOrigin(QSize size) const
{
    if (!m_panel)
        return std::nullopt;
    // The panel's own screen comes first, so that the notification lands beside the indicator; the
    // active screen serves only when the panel has none. Visibility is not asked: a hidden panel
    // still gives its last frame.
    auto screen = m_panel->panelScreen();
    if (!screen)
        screen = m_panel->activeScreen();
    if (!screen)
        return std::nullopt;
    return IndicatorPositioning::notificationOrigin(position(), size, m_panel->frame(), *screen);
}

bool IndicatorController::pointerMatters() const
{
    // An open cluster must close after the pointer leaves, and a hold on hover expansion must end
    // then. In other cases nobody needs the pointer's place.
    return m_isExpanded || m_suppressHoverExpandUntilExit;
}

void IndicatorController::updatePositionPolling()
{
    // A panel that follows the active screen is moved on its events, and a capture's
    // paste target is refreshed on them and on the focus's; the tick is left for what
    // only asking can find: where the pointer went without an exit event, and a paste
    // target whose focus changes go unheard. A panel that cannot follow is asked on
    // every tick.
    const bool follows = m_panel && m_panel->followsActiveScreen();
    const bool targetAsked = m_pasteTargetMonitor.isTracking() && !(follows && m_pasteTargetMonitor.hearsFocusChanges);
    // A visible, collapsed bar on a panel that follows the active screen, with no paste target
    // tracked, needs no tick. Opening the bar makes pointerMatters true and starts one; hiding the
    // panel ends it whatever else holds.
    const bool needed = m_panel && m_state.kind() != Kind::hidden && m_panel->isVisible()
        && (pointerMatters() || targetAsked || !follows);
    // A running timer is left alone. This method is called from many places, and restarting it
    // each time could put the tick off again and again.
    if (!needed)
        m_positionPollingTimer->stop();
    else if (!m_positionPollingTimer->isActive())
        m_positionPollingTimer->start(pollingInterval);
}

void IndicatorController::stopPositionPolling()
{
    m_positionPollingTimer->stop();
}

void IndicatorController::pollPosition()
{
    reposition();
    // Comes before the re-arming below, since it may lift the hold and so remove the reason for
    // another tick.
    enforceCollapseSafetyNet();
    m_pasteTargetMonitor.refresh();
    // Single-shot: re-armed while it is still needed.
    updatePositionPolling();
}

void IndicatorController::activeScreenChanged()
{
    // Another window may have become active: another paste target.
    m_pasteTargetMonitor.refresh();
    // A panel that is not shown stays where it is; presentNow places it before bringing it to the
    // front.
    if (m_panel && m_state.kind() != Kind::hidden && m_panel->isVisible())
        reposition();
    // A panel whose events stopped is asked from now on.
    updatePositionPolling();
}

// Regions, mouse policy and hover ------------------------------------------------

void IndicatorController::reportHitRect(int region, const QRectF& rect)
{
    // The view passes a plain int, so it is checked against the accepted range before it is cast
    // to a region.
    if (region < 0 || region > int(IndicatorHitRegion::transcript))
        return;
    reportHitRect(IndicatorHitRegion(region), rect);
}

void IndicatorController::reportHitRect(IndicatorHitRegion region, const QRectF& rect)
{
    // Rectangles are stored whatever the current state; pushHitRegions later picks those the state
    // offers. A report may therefore arrive a little before or after the state it belongs to.
    if (m_panel && storeHitRect(m_hitRects, region, rect))
        pushHitRegions();
}

void IndicatorController::pushHitRegions()
{
    if (!m_panel)
        return;
    PassthroughContainer& container = m_panel->container();
    // An action prompt has its clicks forwarded to the hosted view, so regions left from the state
    // before it must go, or they would still be offered to the panel.
    if (m_state.isActionPrompt()) {
        container.forwardsClicksToHostedView = true;
        container.regions.clear();
        m_panel->containerChanged();
        return;
    }
    container.forwardsClicksToHostedView = false;

    // The idle bar turns into the control cluster while expanded, and an answer offers
    // a region for each source it shows; every other state offers what its row says.
    const IndicatorPresentation::Row& row = IndicatorPresentation::of(m_state.kind());
    const auto allows = [&](IndicatorHitRegion region) {
        if (m_state.kind() == Kind::idle && m_isExpanded) {
            // Once the shortcut is visible, the concise and allTransforms buttons take the place
            // of the single transforms button.
            if (m_isTransformShortcutVisible)
                return region == IndicatorHitRegion::cluster || region == IndicatorHitRegion::mic
                    || region == IndicatorHitRegion::concise || region == IndicatorHitRegion::allTransforms;
            return region == IndicatorHitRegion::cluster || region == IndicatorHitRegion::mic
                || region == IndicatorHitRegion::transforms;
        }
        // With one source, sourceOne is offered and sourceTwo is not; with none, neither is. The
        // answer's other regions fall through to its row.
        if (m_state.kind() == Kind::askAnswer) {
            if (region == IndicatorHitRegion::sourceOne)
                return m_state.sourceCount() >= 1;
            if (region == IndicatorHitRegion::sourceTwo)
                return m_state.sourceCount() >= 2;
        }
        return row.offers(region);
    };

    // A card hands its transcript area to the hosted view. Until the view has reported that area,
    // value() gives an empty rectangle.
    container.hostedViewRect = m_state.isResultCard() ? m_hitRects.value(IndicatorHitRegion::transcript) : QRectF();
    // Only queued here, so although it stands before the loop it runs after the new regions are in
    // place.
    scheduleHoverRefresh();

    container.regions.clear();
    for (int i = 0; i <= int(IndicatorHitRegion::sourceTwo); ++i) {
        const auto region = IndicatorHitRegion(i);
        const auto found = m_hitRects.constFind(region);
        // A region needs both: the state must offer it, and the view must have reported where it
        // is.
        if (allows(region) && found != m_hitRects.constEnd())
            container.regions.append({ region, *found });
    }
    m_panel->containerChanged();
}

void IndicatorController::scheduleHoverRefresh()
{
    if (m_hoverRefreshPending)
        return;
    // Several pushes within one pass of the event loop share a single refresh.
    m_hoverRefreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so that a push caused by the refresh itself can queue
            // another one.
            m_hoverRefreshPending = false;
            if (m_panel)
                m_panel->refreshHover();
        },
        Qt::QueuedConnection);
}

bool IndicatorController::acceptsMouse(const IndicatorState& state)
{
    return IndicatorPresentation::of(state.kind()).acceptsMouse;
}

bool IndicatorController::canTakeKeyFocus(const IndicatorState& state)
{
    return IndicatorPresentation::of(state.kind()).takesFocus;
}

void IndicatorController::applyMousePolicy(const IndicatorState& state)
{
    if (!m_panel)
        return;
    m_panel->setAcceptsMouse(acceptsMouse(state));
    const bool takesFocus = canTakeKeyFocus(state);
    // The focus policy reaches the panel only when it changes. m_acceptsInteraction remembers what
    // was last set, so ignoreMouse must keep it up to date as well.
    if (takesFocus == m_acceptsInteraction)
        return;
    m_acceptsInteraction = takesFocus;
    m_panel->setTakesFocus(takesFocus);
}

// Needs a panel: unlike applyMousePolicy it does not check, so callers do.
void IndicatorController::ignoreMouse()
{
    m_panel->setAcceptsMouse(false);
    if (m_acceptsInteraction) {
        m_acceptsInteraction = false;
        m_panel->setTakesFocus(false);
    }
}

bool IndicatorController::panelContainsCursor() const
{
    // Tests the whole frame and not the regions, so a gap between two buttons still counts as
    // inside. Without a panel the answer is no.
    return m_panel && m_panel->frame().contains(m_panel->cursorPosition());
}

void IndicatorController::indicatorClicked(IndicatorHitRegion region)
{
    switch (region) {
    case IndicatorHitRegion::bar:
        // After a click that closes the cluster the pointer still rests on the bar; without the
        // hold, hovering would open it again.
        if (m_isExpanded)
            holdCollapsedUntilCursorLeaves();
        toggleExpansion();
        break;
    case IndicatorHitRegion::cluster:
        holdCollapsedUntilCursorLeaves();
        collapse();
        showQueuedLearnedTermsIfFree();
        break;
    case IndicatorHitRegion::mic:
        clusterTapped("Control cluster: dictate tapped", onDictateTapped);
        break;
    case IndicatorHitRegion::transforms:
        transformsTapped();
        break;
    case IndicatorHitRegion::concise:
        clusterTapped("Control cluster: concise tapped", onConciseTapped);
        break;
    // This button runs onTransformsTapped. The transforms button itself calls nothing and only
    // reveals the two further buttons.
    case IndicatorHitRegion::allTransforms:
        clusterTapped("Control cluster: all transforms tapped", onTransformsTapped);
        break;
    case IndicatorHitRegion::cancel:
        m_log.info(QStringLiteral("Recording pill: discard tapped"));
        if (onCancelTapped)
            onCancelTapped();
        break;
    case IndicatorHitRegion::confirm:
        m_log.info(QStringLiteral("Recording pill: confirm tapped"));
        if (onConfirmTapped)
            onConfirmTapped();
        break;
    case IndicatorHitRegion::cleanupRetry:
        if (onCleanupRetry)
            onCleanupRetry();
        break;
    case IndicatorHitRegion::cleanupDismiss:
        show(IndicatorState::idle());
        break;
    case IndicatorHitRegion::close:
        dismissResult();
        break;
    case IndicatorHitRegion::copyText:
        copyResult();
        break;
    case IndicatorHitRegion::learnedUndo:
        undoLearnedTerms();
        break;
    case IndicatorHitRegion::sourceOne:
        openAskSource(0);
        break;
    case IndicatorHitRegion::sourceTwo:
        openAskSource(1);
        break;
    default:
        // The Bluetooth prompt's buttons and the transcript act elsewhere.
        break;
    }
}

void IndicatorController::setPasteboard(Pasteboard* pasteboard)
{
    m_pasteboard = pasteboard;
    if (pasteboard) {
        m_pasteTargetMonitor.holdProbesDuringPastes(*pasteboard);
    } else {
        // Without a pasteboard there are no pastes to hold probes back for, and the hooks from an
        // earlier one must not stay in use.
        m_pasteTargetMonitor.probesHeld = nullptr;
        m_pasteTargetMonitor.probesResume = nullptr;
    }
}

void IndicatorController::copyResult()
{
    const auto text = m_state.copyableText();
    if (!text)
        return;
    if (!m_pasteboard) {
        m_log.error(QStringLiteral("Result panel: the clipboard did not take the copy; the card stays open"));
        return;
    }
    // The coroutine keeps the pasteboard by reference across its suspension, so the pasteboard has
    // to stay alive until the copy has ended.
    fireAndForget(runCopy(QPointer<IndicatorController>(this), *m_pasteboard, *text));
}

QCoro::Task<> IndicatorController::runCopy(QPointer<IndicatorController> self, Pasteboard& pasteboard, QString text)
{
    auto copying = copyToPasteboard(pasteboard, text);
    const bool copied = co_await copying;
    // The card may have gone or changed while the clipboard caught up.
    if (!self || self->m_state.copyableText() != text)
        co_return;
    // The copy counts only when the clipboard really holds the text: a card that says
    // "Copied" and closes while the clipboard kept something else loses the text.
    if (!copied) {
        self->m_log.error(QStringLiteral("Result panel: the clipboard did not take the copy; the card stays open"));
        co_return;
    }
    self->markCopied(text);
}

void IndicatorController::markCopied(const QString& text)
{
    m_fadeTimer->stop();
    // The countdown gives way to the dismissal timer, so a card copied in its last second still
    // shows its "copied" state for the full delay.
    clearResultCountdown();
    setDidCopy(true);
    m_log.info(QStringLiteral("Result panel: copied %1 chars to the clipboard"), TextUnits::graphemeCount(text));
    m_resultDismissTimer->stop();
    m_resultDismissTimer->start(resultDismissDelay);
}

void IndicatorController::dismissResult()
{
    m_log.info(QStringLiteral("Result panel dismissed"));
    // Idle may turn into hidden by the setting, or into a learned-terms notice that was waiting
    // for the card to close.
    show(IndicatorState::idle());
}

void IndicatorController::openAskSource(int index)
{
    // A click can arrive after the answer has been replaced by one with fewer sources, or by
    // another state, so the index is checked against the current state.
    if (m_state.kind() != Kind::askAnswer || index < 0 || index >= m_state.sourceCount() || !onAskSourceTapped)
        return;
    onAskSourceTapped(m_state.sources().at(index).url);
}

void IndicatorController::setResultCountdown(std::optional<int> value)
{
    if (m_resultCountdown == value)
        return;
    m_resultCountdown = value;
    emit resultCountdownChanged();
}

QCoro::Task<> IndicatorController::runResultCountdown(
    QPointer<IndicatorController> self, quint64 generation, Sleep sleep)
{
    // startResultCountdown has already set 5. After one second this sets 4, then 3, 2 and 1, and
    // at the fifth second it dismisses the card.
    for (int remaining = 4; remaining >= 0; --remaining) {
        try {
            auto wait = sleep(std::chrono::seconds(1));
            co_await wait;
        } catch (...) {
            // A sleep that fails ends the countdown without dismissing, so the card stays open.
            co_return;
        }
        // The coroutine cannot be stopped from outside. A copy or a new state raises the
        // generation instead, and the sleeper finds the mismatch when it next wakes.
        if (!self || self->m_resultCountdownGeneration != generation || !self->m_state.isResultCard())
            co_return;
        if (remaining > 0)
            self->setResultCountdown(remaining);
        else
            self->dismissResult();
    }
}

void IndicatorController::reportResultTextHeight(double height)
{
    reportTextHeight(height, false);
}

void IndicatorController::reportAskResultTextHeight(double height)
{
    reportTextHeight(height, true);
}

void IndicatorController::reportTextHeight(double height, bool ask)
{
    // std::clamp passes NaN through.
    if (std::isnan(height))
        return;
    // Tall text stops at 112 for an answer and 104 for a result: a reported 150 becomes 104 on a
    // result card.
    const double clamped = std::clamp(height, IndicatorSizes::initialTranscriptHeight, ask ? 112.0 : 104.0);
    const auto stored = [this, ask] { return ask ? m_askResultTranscriptHeight : m_resultTranscriptHeight; };
    // Changes of up to half a unit are ignored, so fractional differences in text layout do not
    // resize the panel: going from 103 to 103.4 does nothing.
    if (std::abs(clamped - stored()) <= 0.5)
        return;
    // Queued, so the panel is not resized while the view is still in the middle of its report.
    QMetaObject::invokeMethod(
        this,
        [this, ask, clamped, stored] {
            // Both tests are repeated, because by now another card may be showing or an earlier
            // queued report may have stored this height. The stored lambda reads the member afresh
            // each time.
            if (m_state.kind() != (ask ? Kind::askAnswer : Kind::result) || std::abs(clamped - stored()) <= 0.5)
                return;
            if (ask) {
                m_askResultTranscriptHeight = clamped;
                emit askResultTranscriptHeightChanged();
            } else {
                m_resultTranscriptHeight = clamped;
                emit resultTranscriptHeightChanged();
            }
            updatePanelSize(m_state, m_isExpanded);
            m_log.debug(ask ? QStringLiteral("Ask result transcript height → %1")
                            : QStringLiteral("Result panel transcript height → %1"),
                int(clamped));
        },
        Qt::QueuedConnection);
}

void IndicatorController::clusterTapped(const char* line, const std::function<void()>& callback)
{
    m_log.info(QString::fromLatin1(line));
    // The bar is held and collapsed before the callback runs, so a state the callback shows starts
    // from a closed cluster.
    holdCollapsedUntilCursorLeaves();
    collapse();
    if (callback)
        callback();
}

void IndicatorController::transformsTapped()
{
    m_log.info(QStringLiteral("Control cluster: transforms tapped"));
    if (!m_isExpanded || m_isTransformShortcutVisible)
        return;
    // Set before the resize, because panelSize reads the flag for the wider cluster and
    // pushHitRegions reads it for the changed set of buttons.
    setTransformShortcutVisible(true);
    updatePanelSize(m_state, true);
    pushHitRegions();
}

void IndicatorController::indicatorHoverChanged(std::optional<IndicatorHitRegion> region)
{
    if (m_hoveredRegion != region) {
        m_hoveredRegion = region;
        emit hoveredRegionChanged();
    }
    if (!region) {
        // No region can also mean a gap inside the panel, so the pointer's place decides whether
        // it has really left and the hold may end.
        if (!panelContainsCursor())
            setSuppressHoverExpandUntilExit(false);
        m_hoverExpandTimer->stop();
    } else if (*region == IndicatorHitRegion::bar) {
        if (m_state.isIdle() && !m_isExpanded)
            scheduleHoverExpand();
    } else {
        m_hoverExpandTimer->stop();
    }
    if (m_isExpanded) {
        if (!region && !panelContainsCursor()) {
            // A collapse already on its way is not scheduled again; restarting it on each event
            // outside would keep putting it off.
            if (!m_autoCollapseScheduled)
                scheduleAutoCollapse();
        } else {
            cancelAutoCollapse();
        }
    }
}

void IndicatorController::scheduleHoverExpand()
{
    // An active timer is not restarted, so the delay counts from when the pointer first reached
    // the bar.
    if (m_suppressHoverExpandUntilExit || m_hoverExpandTimer->isActive())
        return;
    m_hoverExpandTimer->start(hoverExpandDelay);
}

void IndicatorController::expand()
{
    if (!m_state.isIdle() || m_isExpanded)
        return;
    setTransformShortcutVisible(false);
    // The panel grows before isExpanded is announced, so the view has room for the cluster when it
    // switches over.
    updatePanelSize(m_state, true);
    setExpanded(true);
    // The resize above also pushed regions, but with m_isExpanded still false, so they were those
    // of the collapsed bar. This push offers the cluster's buttons.
    pushHitRegions();
    m_log.info(QStringLiteral("Indicator expanded into control cluster"));
    // The pointer may have left while the delay ran. No exit event need follow then, so the
    // collapse is scheduled from here.
    if (!panelContainsCursor())
        scheduleAutoCollapse();
}

void IndicatorController::collapse()
{
    if (!m_isExpanded)
        return;
    // The reverse of expand: the view returns to the bar first, and only then does the panel
    // shrink around it.
    clearExpansion();
    updatePanelSize(m_state, false);
}

void IndicatorController::toggleExpansion()
{
    if (!m_state.isIdle())
        return;
    if (m_isExpanded)
        collapse();
    else
        expand();
}

// Stops both timers and closes the cluster but leaves the panel's size alone: collapse and
// presentNow set the size themselves afterwards.
void IndicatorController::clearExpansion()
{
    cancelAutoCollapse();
    m_hoverExpandTimer->stop();
    setTransformShortcutVisible(false);
    if (m_isExpanded) {
        setExpanded(false);
        pushHitRegions();
        m_log.debug(QStringLiteral("Indicator collapsed"));
    }
}

void IndicatorController::scheduleAutoCollapse()
{
    // The hover code and the safety net ask this flag and not the timer. It stays set after the
    // timer fires, until the collapse clears it through cancelAutoCollapse.
    m_autoCollapseScheduled = true;
    m_autoCollapseTimer->stop();
    m_autoCollapseTimer->start(autoCollapseDelay);
}

void IndicatorController::cancelAutoCollapse()
{
    m_autoCollapseScheduled = false;
    m_autoCollapseTimer->stop();
}

void IndicatorController::holdCollapsedUntilCursorLeaves()
{
    // While this is set scheduleHoverExpand refuses to start. It is lifted once the pointer is
    // found outside the frame, by a hover event or by a polling tick.
    setSuppressHoverExpandUntilExit(true);
    m_hoverExpandTimer->stop();
}

void IndicatorController::enforceCollapseSafetyNet()
{
    // Asking where the pointer is costs a round trip to the display server.
    if (!pointerMatters())
        return;
    // Read once for both tests, so a tick asks for the pointer a single time here.
    const bool inside = panelContainsCursor();
    if (m_suppressHoverExpandUntilExit && !inside)
        setSuppressHoverExpandUntilExit(false);
    if (m_isExpanded && !m_autoCollapseScheduled && !inside)
        scheduleAutoCollapse();
}

// Result countdown, learned terms and the paste target ---------------------------

void IndicatorController::clearResultCountdown()
{
    // Raised even when no number is showing: this is what stops a countdown coroutine that is
    // still asleep.
    ++m_resultCountdownGeneration;
    if (m_resultCountdown) {
        m_resultCountdown.reset();
        emit resultCountdownChanged();
    }
}

void IndicatorController::startResultCountdown()
{
    setResultCountdown(5);
    fireAndForget(runResultCountdown(QPointer<IndicatorController>(this), m_resultCountdownGeneration, m_sleep));
}

QList<VocabularyTerm> IndicatorController::takeQueuedLearnedTerms()
{
    // The generation outdates a running expiry.
    ++m_learnedTermsQueueGeneration;
    return std::exchange(m_queuedLearnedTerms, {});
}

void IndicatorController::showQueuedLearnedTermsIfFree()
{
    // Presenting the notice would close an open cluster under the user's pointer, so it waits for
    // the collapse.
    if (!m_queuedLearnedTerms.isEmpty() && isFreeForLearnedTerms(m_state) && !m_isExpanded)
        show(IndicatorState::learnedTerms(takeQueuedLearnedTerms()));
}

QList<VocabularyTerm> IndicatorController::merging(
    const QList<VocabularyTerm>& existing, const QList<VocabularyTerm>& incoming)
{
    QSet<QUuid> ids;
    for (const auto& term : existing)
        ids.insert(term.id);
    // Existing terms keep their place and win over an incoming term with the same id: A, B merged
    // with B, C gives A, B, C.
    QList<VocabularyTerm> merged = existing;
    for (const auto& term : incoming) {
        if (!ids.contains(term.id))
            merged.append(term);
    }
    return merged;
}

void IndicatorController::queueLearnedTerms(const QList<VocabularyTerm>& terms)
{
    // Replaces the queue and does not add to it; updateLearnedTerms has already merged the old
    // entries in. The new generation restarts the expiry for the whole list.
    m_queuedLearnedTerms = terms;
    const quint64 generation = ++m_learnedTermsQueueGeneration;
    fireAndForget(runLearnedTermsExpiry(QPointer<IndicatorController>(this), generation, m_sleep));
    m_log.info(QStringLiteral("Learned-terms notice queued — indicator busy (%1 term(s))"), terms.size());
}

QCoro::Task<> IndicatorController::runLearnedTermsExpiry(
    QPointer<IndicatorController> self, quint64 generation, Sleep sleep)
{
    try {
        auto wait = sleep(learnedTermsExpiry);
        co_await wait;
    } catch (...) {
        co_return;
    }
    // Taking the queue or filling it anew has raised the generation, so an older expiry must not
    // clear terms that arrived after it began.
    if (!self || self->m_learnedTermsQueueGeneration != generation)
        co_return;
    self->m_queuedLearnedTerms.clear();
    self->m_log.info(QStringLiteral("Queued learned-terms notice dropped — indicator stayed busy"));
}

// Removal is applied first, to the queued, shown and new terms alike, so a term in both arguments
// is dropped. True means a notice is on screen; false means that the terms were queued or that
// nothing was left to show.
bool IndicatorController::updateLearnedTerms(const QList<VocabularyTerm>& adding, const QSet<QUuid>& removing)
{
    const auto withoutRemoved = [&removing](const QList<VocabularyTerm>& terms) {
        QList<VocabularyTerm> kept;
        for (const auto& term : terms) {
            if (!removing.contains(term.id))
                kept.append(term);
        }
        return kept;
    };
    if (!removing.isEmpty() && !m_queuedLearnedTerms.isEmpty()) {
        const QList<VocabularyTerm> shortened = withoutRemoved(m_queuedLearnedTerms);
        // An emptied queue is taken and not just overwritten, which outdates its expiry and spares
        // the log a line about a dropped notice.
        if (shortened.isEmpty())
            takeQueuedLearnedTerms();
        else
            m_queuedLearnedTerms = shortened; // its expiry keeps running
    }
    const QList<VocabularyTerm> fresh = withoutRemoved(adding);

    if (m_state.kind() == Kind::learnedTerms) {
        const QList<VocabularyTerm> shown = m_state.terms();
        // Terms already on screen stay first, then come those that waited, then the new ones, so
        // the visible list does not reorder.
        const QList<VocabularyTerm> merged = merging(merging(withoutRemoved(shown), takeQueuedLearnedTerms()), fresh);
        if (merged.isEmpty()) {
            show(IndicatorState::idle());
            return false;
        }
        // Showing an equal list again would restart the notice's fade and keep it up longer for no
        // change.
        if (merged == shown)
            return true;
        show(IndicatorState::learnedTerms(merged));
        return true;
    }
    if (fresh.isEmpty())
        return false;
    // Takes the waiting terms along. If the indicator is still busy, the whole list goes back into
    // the queue below with a new expiry.
    const QList<VocabularyTerm> merged = merging(takeQueuedLearnedTerms(), fresh);
    if (isFreeForLearnedTerms(m_state) && !m_isExpanded) {
        show(IndicatorState::learnedTerms(merged));
        return true;
    }
    queueLearnedTerms(merged);
    return false;
}

void IndicatorController::undoLearnedTerms()
{
    if (m_state.kind() != Kind::learnedTerms)
        return;
    // Copied out first, because showing idle replaces the state that holds the terms, and the ids
    // are still needed for the callback.
    const QList<VocabularyTerm> terms = m_state.terms();
    m_log.info(QStringLiteral("Learned-terms notice: undo %1 term(s)"), terms.size());
    show(IndicatorState::idle());
    if (!onUndoLearnedTerms)
        return;
    QList<QUuid> ids;
    for (const auto& term : terms)
        ids.append(term.id);
    onUndoLearnedTerms(ids);
}

void IndicatorController::startPasteTargetTracking()
{
    m_pasteTargetMonitor.start();
}

void IndicatorController::stopPasteTargetTracking()
{
    m_pasteTargetMonitor.stop();
}

bool IndicatorController::tracksPasteTarget(const IndicatorState& state)
{
    return IndicatorPresentation::of(state.kind()).tracksPasteTarget;
}

void IndicatorController::pasteTargetDidChange(const std::optional<PasteTargetSnapshot>& target)
{
    // The old id is copied before m_pasteTarget is overwritten, for the comparison below.
    const std::optional<QString> before = m_pasteTarget ? std::optional(m_pasteTarget->appID) : std::nullopt;
    m_pasteTarget = target;
    emit pasteTargetChanged();
    const std::optional<QString> after = target ? std::optional(target->appID) : std::nullopt;
    // The signal has gone out for any change, but the panel is resized only when the application
    // differs: going from no target to one can widen the pill, while new details of the same
    // application cannot.
    if (before == after)
        return;
    if (tracksPasteTarget(m_state) && m_panel)
        updatePanelSize(m_state, m_isExpanded);
}

} // namespace quorvik
