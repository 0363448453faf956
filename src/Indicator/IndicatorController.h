#pragma once

#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyBinding.h"
#include "Indicator/IndicatorHitRegion.h"
#include "Indicator/IndicatorPanel.h"
#include "Indicator/IndicatorPasteTargetMonitor.h"
#include "Indicator/IndicatorPresentation.h"
#include "Indicator/IndicatorState.h"
#include "Indicator/PasteTargetSnapshot.h"
#include "Logging/Logger.h"
#include "Paste/Pasteboard.h"
#include "Utilities/ContinuousTimer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace quorvik {

class HotkeyService;

// Sizes of the indicator's views that the panel's size follows.
namespace IndicatorSizes {
inline constexpr int clusterWidth = 74; // the control cluster, transform shortcut hidden
inline constexpr int clusterWidthWithShortcut = 158;
inline constexpr int clusterPadding = 12;
inline constexpr int pasteTargetExtraWidth = IndicatorPasteTargetLayout::extraWidth;
inline constexpr int resultChromeAIProcessed = 76;
inline constexpr int resultChrome = 90;
inline constexpr int askChromeNoSources = 83;
inline constexpr int askChromeOneSource = 126;
inline constexpr int askChromeTwoSources = 149;
inline constexpr int cardTranscriptPadding = 24;
inline constexpr double initialTranscriptHeight = 18;
} // namespace IndicatorSizes

// The floating indicator: keeps the state on screen and everything its views show,
// applies the always-visible setting, sizes, places and shows its panel, fades back to
// idle, and turns pointer hover over the idle pill into the control cluster. Main
// thread only; every delay is a timer it owns, so stopping the timer cancels the wait.
class IndicatorController : public QObject, public IndicatorPresenting, public IndicatorInteractionDelegate {
    Q_OBJECT
    Q_PROPERTY(quorvik::IndicatorState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(bool isTransformShortcutVisible READ isTransformShortcutVisible NOTIFY isTransformShortcutVisibleChanged)
    Q_PROPERTY(int hoveredRegion READ hoveredRegionValue NOTIFY hoveredRegionChanged)
    Q_PROPERTY(bool didCopy READ didCopy NOTIFY didCopyChanged)
    Q_PROPERTY(QList<float> levelHistory READ levelHistory NOTIFY levelHistoryChanged)
    Q_PROPERTY(QString recordBindingText READ recordBindingText NOTIFY recordBindingChanged)
    Q_PROPERTY(int waveformStyle READ waveformStyleValue NOTIFY waveformStyleChanged)
    Q_PROPERTY(int resultCountdown READ resultCountdownValue NOTIFY resultCountdownChanged)
    Q_PROPERTY(double resultTranscriptHeight READ resultTranscriptHeight NOTIFY resultTranscriptHeightChanged)
    Q_PROPERTY(double askResultTranscriptHeight READ askResultTranscriptHeight NOTIFY askResultTranscriptHeightChanged)
public:
    // The delay the result countdown uses; throws (or ends early) when cancelled.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    // The controller's timers, named so tests can drive each one.
    enum class Timer { fade, hoverExpand, autoCollapse, resultDismiss, positionPolling };
    using TimerFactory = std::function<std::unique_ptr<ContinuousTimer>(Timer)>;

    static constexpr int levelHistoryLength = 32;
    static constexpr QSize hiddenSize { IndicatorPresentation::idleBarPanel.width,
        IndicatorPresentation::idleBarPanel.height };
    static constexpr std::chrono::milliseconds pollingInterval { 50 };
    static constexpr std::chrono::milliseconds hoverExpandDelay { 100 };
    static constexpr std::chrono::milliseconds autoCollapseDelay { 500 };
    static constexpr std::chrono::milliseconds resultDismissDelay { 700 };
    static constexpr std::chrono::seconds learnedTermsExpiry { 60 };

    // The default fade of a state, none for those that stay until the next one.
    static std::optional<std::chrono::milliseconds> defaultFade(IndicatorState::Kind kind);

    // `panel` may be null (nothing is drawn); `makeTimer` defaults to real timers on
    // the continuous clock, `sleep` to a wait on one of them.
    IndicatorController(UserDefaults& defaults, std::unique_ptr<IndicatorPanel> panel, Sleep sleep = {},
        TimerFactory makeTimer = {}, QObject* parent = nullptr);
    ~IndicatorController() override;

    // IndicatorPresenting
    void show(const IndicatorState& state) override;
    void show(const IndicatorState& state, std::chrono::milliseconds fadeAfter) override;
    void hide() override;
    void notePasteFocus(const QString& appID, EditableFocus focus, ContinuousInstant at) override;

    const IndicatorState& state() const { return m_state; }
    bool isExpanded() const { return m_isExpanded; }
    bool isTransformShortcutVisible() const { return m_isTransformShortcutVisible; }
    std::optional<IndicatorHitRegion> hoveredRegion() const { return m_hoveredRegion; }
    bool didCopy() const { return m_didCopy; }
    std::optional<int> resultCountdown() const { return m_resultCountdown; }
    int resultCountdownValue() const { return m_resultCountdown.value_or(-1); }
    const QList<float>& levelHistory() const { return m_levelHistory; }
    WaveformStyle waveformStyle() const { return m_waveformStyle; }
    void setWaveformStyle(WaveformStyle style);
    int waveformStyleValue() const { return int(m_waveformStyle); }
    const HotkeyBinding& recordBinding() const { return m_recordBinding; }
    QString recordBindingText() const { return m_recordBinding.displayString(); }
    double resultTranscriptHeight() const { return m_resultTranscriptHeight; }
    double askResultTranscriptHeight() const { return m_askResultTranscriptHeight; }
    IndicatorPanel* panel() const { return m_panel.get(); }
    // The application a paste would go to, while a capture is shown and one is known.
    const std::optional<PasteTargetSnapshot>& pasteTarget() const { return m_pasteTarget; }
    // Where the paste target comes from; the container points it at the desktop.
    IndicatorPasteTargetMonitor& pasteTargetMonitor() { return m_pasteTargetMonitor; }

    // The settings, read from the defaults; the setters write them and apply them.
    IndicatorPosition position() const;
    void setPosition(IndicatorPosition position);
    bool alwaysVisible() const;
    void setAlwaysVisible(bool visible);

    QSize panelSize(const IndicatorState& state, bool expanded) const;
    // Where a companion panel of this size goes beside the indicator; none without a
    // panel or a screen.
    std::optional<QPoint> nearbyNotificationOrigin(QSize size) const;

    // Follows the dictation recorder's level (a `currentLevelChanged(float)` signal and
    // a `currentLevel()` getter), delivered on the next turns of the event loop.
    template <typename Recorder> void bindDictationRecorder(Recorder* recorder)
    {
        QObject::disconnect(m_levelConnection);
        if constexpr (std::is_invocable_v<decltype(&Recorder::currentLevelChanged), Recorder*, float>) {
            m_levelConnection = connect(
                recorder, &Recorder::currentLevelChanged, this, [this](float level) { pushLevel(level); },
                Qt::QueuedConnection);
        } else {
            // The signal carries no value: the level is read when it is emitted.
            m_levelConnection = connect(recorder, &Recorder::currentLevelChanged, this, [this, recorder] {
                QMetaObject::invokeMethod(
                    this, [this, level = recorder->currentLevel()] { pushLevel(level); }, Qt::QueuedConnection);
            });
        }
        QMetaObject::invokeMethod(
            this, [this, level = recorder->currentLevel()] { pushLevel(level); }, Qt::QueuedConnection);
        m_log.info(QStringLiteral("Bound to dictation recorder currentLevel"));
    }
    // Follows the record hotkey for the control cluster's label.
    void bindHotkeys(HotkeyService& hotkeys);

    // A view's clickable rectangle, in the panel's coordinates (origin top left).
    Q_INVOKABLE void reportHitRect(int region, const QRectF& rect);
    void reportHitRect(IndicatorHitRegion region, const QRectF& rect);
    const QHash<IndicatorHitRegion, QRectF>& hitRects() const { return m_hitRects; }

    void toggleExpansion();
    void expand();
    void collapse();

    // What the indicator's buttons call; set once by the container, unset otherwise.
    std::function<void()> onDictateTapped;
    std::function<void()> onTransformsTapped;
    std::function<void()> onConciseTapped;
    std::function<void()> onCancelTapped;
    std::function<void()> onConfirmTapped;
    std::function<void()> onCleanupRetry;
    std::function<void(const QUrl&)> onAskSourceTapped;
    std::function<void(const QList<QUuid>&)> onUndoLearnedTerms;

    // Terms correction learning has just added, and the ids of those it withdrew: shown
    // with Undo when the indicator is free, else queued (merged by id) for up to 60 s
    // after the last refill. True when the notice shows terms after the call.
    bool updateLearnedTerms(const QList<VocabularyTerm>& adding, const QSet<QUuid>& removing);
    const QList<VocabularyTerm>& queuedLearnedTerms() const { return m_queuedLearnedTerms; }
    // The existing terms, then those of `incoming` whose id is not among them.
    static QList<VocabularyTerm> merging(const QList<VocabularyTerm>& existing, const QList<VocabularyTerm>& incoming);

    // Where Copy writes; without one a copy never takes. The paste target's probes wait
    // while a paste's target fetches from it.
    void setPasteboard(Pasteboard* pasteboard);

    // The laid-out height of the result card's text and of the Ask answer's, which
    // the panel's size follows; bounded, and ignored when it moved half a point or less.
    Q_INVOKABLE void reportResultTextHeight(double height);
    Q_INVOKABLE void reportAskResultTextHeight(double height);

    // IndicatorInteractionDelegate
    void indicatorClicked(IndicatorHitRegion region) override;
    void indicatorHoverChanged(std::optional<IndicatorHitRegion> region) override;

signals:
    void stateChanged();
    void isExpandedChanged();
    void isTransformShortcutVisibleChanged();
    void hoveredRegionChanged();
    void didCopyChanged();
    void resultCountdownChanged();
    void levelHistoryChanged();
    void waveformStyleChanged();
    void recordBindingChanged();
    void pasteTargetChanged();
    void resultTranscriptHeightChanged();
    void askResultTranscriptHeightChanged();

private:
    void present(const IndicatorState& state, std::optional<std::chrono::milliseconds> fadeAfter);
    void presentNow(const IndicatorState& state, std::optional<std::chrono::milliseconds> fadeAfter);
    // Shows `state` once the paste's target has fetched our text, unless another state
    // was asked for meanwhile.
    static QCoro::Task<> presentOnceFetched(QPointer<IndicatorController> self, IndicatorState state,
        std::optional<std::chrono::milliseconds> fadeAfter, quint64 presentation);
    void scheduleAutoFadeToIdle(std::chrono::milliseconds delay);
    void pushLevel(float level);
    void loadWaveformStyle();
    void setState(const IndicatorState& state);
    void setDidCopy(bool value);
    void setExpanded(bool value);
    void setSuppressHoverExpandUntilExit(bool value);
    void setTransformShortcutVisible(bool value);

    // Panel and placement.
    void updatePanelSize(const IndicatorState& state, bool expanded);
    void reposition();
    // The pointer is read on each tick while the cluster is expanded or held collapsed
    // until the pointer leaves, since it may leave without an exit event.
    bool pointerMatters() const;
    // Runs the position poll exactly while a shown panel needs it.
    void updatePositionPolling();
    void stopPositionPolling();
    void pollPosition();
    void activeScreenChanged();

    // Regions, mouse policy and hover.
    void pushHitRegions();
    void scheduleHoverRefresh();
    static bool acceptsMouse(const IndicatorState& state);
    static bool canTakeKeyFocus(const IndicatorState& state);
    void applyMousePolicy(const IndicatorState& state);
    void ignoreMouse();
    bool panelContainsCursor() const;
    void clearExpansion();
    void scheduleHoverExpand();
    void scheduleAutoCollapse();
    void cancelAutoCollapse();
    void holdCollapsedUntilCursorLeaves();
    void enforceCollapseSafetyNet();
    int hoveredRegionValue() const { return m_hoveredRegion ? int(*m_hoveredRegion) : -1; }

    // Result countdown, learned terms and paste target: filled in by their own parts.
    void clearResultCountdown();
    void startResultCountdown();
    QList<VocabularyTerm> takeQueuedLearnedTerms();
    void showQueuedLearnedTermsIfFree();
    void startPasteTargetTracking();
    void stopPasteTargetTracking();
    static bool tracksPasteTarget(const IndicatorState& state);
    void pasteTargetDidChange(const std::optional<PasteTargetSnapshot>& target);

    // The click actions.
    void clusterTapped(const char* line, const std::function<void()>& callback);
    void transformsTapped();
    void copyResult();
    static QCoro::Task<> runCopy(QPointer<IndicatorController> self, Pasteboard& pasteboard, QString text);
    void markCopied(const QString& text);
    void dismissResult();
    void openAskSource(int index);
    void setResultCountdown(std::optional<int> value);
    void undoLearnedTerms();
    void queueLearnedTerms(const QList<VocabularyTerm>& terms);
    static bool isFreeForLearnedTerms(const IndicatorState& state)
    {
        return state.kind() == IndicatorState::Kind::hidden || state.kind() == IndicatorState::Kind::idle;
    }
    static QCoro::Task<> runLearnedTermsExpiry(QPointer<IndicatorController> self, quint64 generation, Sleep sleep);
    void reportTextHeight(double height, bool ask);
    static QCoro::Task<> runResultCountdown(QPointer<IndicatorController> self, quint64 generation, Sleep sleep);

    const Logger m_log { LogCategory::indicator };
    UserDefaults& m_defaults;
    std::unique_ptr<IndicatorPanel> m_panel;
    Sleep m_sleep;

    IndicatorState m_state;
    bool m_isExpanded = false;
    bool m_isTransformShortcutVisible = false;
    HotkeyBinding m_recordBinding { 49, 0x300 };
    std::optional<IndicatorHitRegion> m_hoveredRegion;
    bool m_didCopy = false;
    std::optional<int> m_resultCountdown;
    std::optional<PasteTargetSnapshot> m_pasteTarget;
    Pasteboard* m_pasteboard = nullptr;
    quint64 m_presentations = 0; // every state asked for, held or shown
    IndicatorPasteTargetMonitor m_pasteTargetMonitor;
    double m_resultTranscriptHeight = IndicatorSizes::initialTranscriptHeight;
    double m_askResultTranscriptHeight = IndicatorSizes::initialTranscriptHeight;
    QHash<IndicatorHitRegion, QRectF> m_hitRects;
    QList<VocabularyTerm> m_queuedLearnedTerms;
    QList<float> m_levelHistory;
    WaveformStyle m_waveformStyle = WaveformStyle::bars;
    QMetaObject::Connection m_levelConnection;
    QList<QMetaObject::Connection> m_hotkeyConnections;
    bool m_acceptsInteraction = false;
    bool m_hoverRefreshPending = false;
    bool m_suppressHoverExpandUntilExit = false;
    // Set while an auto-collapse is scheduled, until the expansion is cleared.
    bool m_autoCollapseScheduled = false;
    quint64 m_resultCountdownGeneration = 0;
    quint64 m_learnedTermsQueueGeneration = 0;

    std::unique_ptr<ContinuousTimer> m_fadeTimer;
    std::unique_ptr<ContinuousTimer> m_hoverExpandTimer;
    std::unique_ptr<ContinuousTimer> m_autoCollapseTimer;
    std::unique_ptr<ContinuousTimer> m_resultDismissTimer;
    std::unique_ptr<ContinuousTimer> m_positionPollingTimer;
};

} // namespace quorvik
