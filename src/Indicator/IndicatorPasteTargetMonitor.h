#pragma once

#include "Indicator/PasteTargetSnapshot.h"
#include "Logging/Logger.h"
#include "Paste/EditableFocus.h"
#include "Utilities/ContinuousClock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class AccessibilityReader;
class Pasteboard;
class Workspace;

// Finds the application a dictation would be pasted into while the indicator shows a
// capture: the frontmost application, only while its focused element takes text. It
// has no timer of its own; the indicator starts, stops and refreshes it: when the
// active window changes, and when the focus changes (`focusChanged`), or on the
// indicator's poll while either cannot be heard of. The focus probe, the expensive
// part, is reused for 0.2 s while the application stays the same unless the focus
// changed meanwhile (a new state of the indicator within that time included), and a
// refresh that finds the same application publishes nothing. While a paste's target fetches the text
// from our clipboard it answers nothing else, and a probe would wait out its time-out
// and hold up the paste as long: no refresh is made then, and one asked for meanwhile
// is made once the fetch is over. Main thread only.
class IndicatorPasteTargetMonitor {
public:
    struct Candidate {
        qint64 pid = 0;
        PasteTargetSnapshot snapshot;
    };
    static constexpr std::chrono::milliseconds probeReuse { 200 };

    // Told every published change.
    std::function<void(const std::optional<PasteTargetSnapshot>&)> onChange;
    // When set, a refresh publishes what it returns instead of probing.
    std::function<std::optional<PasteTargetSnapshot>()> snapshotProvider;
    // Where the frontmost application comes from; none by default.
    std::function<std::optional<Candidate>()> frontmostProvider;
    // Classifies the focused element of a process; `unknown` by default.
    std::function<EditableFocus(qint64 pid)> editableProbe;
    std::function<ContinuousInstant()> now = [] { return ContinuousClock::now(); };
    // Whether probes wait now, and what they wait for; none by default.
    std::function<bool()> probesHeld;
    std::function<QCoro::Task<>()> probesResume;
    // Whether every change of the focus reaches focusChanged(): the reader reports
    // them, or there is no reader (and so no focus to follow). Otherwise the owner
    // has to refresh again and again while tracking.
    bool hearsFocusChanges = false;

    // Takes the frontmost application from the desktop (its name and icon looked up
    // once per application id) and the focus from the accessibility tree, which may be
    // absent (the focus is then unknown, so there is never a target).
    void useDesktop(Workspace& workspace, AccessibilityReader* reader);
    // Holds the probes while the target of `pasteboard`'s latest paste has yet to fetch
    // it (at most `pasteFetchLimit`). `pasteboard` must outlive the monitor.
    void holdProbesDuringPastes(Pasteboard& pasteboard);

    // Begins (or begins again) and publishes the current target at once.
    void start();
    // Ends and publishes none.
    void stop();
    // While tracking, publishes the current target.
    void refresh();
    // The keyboard focus moved somewhere: while tracking, probes afresh and publishes.
    void focusChanged();
    // Another look at the focus (the paste's own) found `focus` in `appID` at `at`:
    // reused as this monitor's latest probe while tracking.
    void noteProbe(const QString& appID, EditableFocus focus, ContinuousInstant at);

    bool isTracking() const { return m_isTracking; }
    const std::optional<PasteTargetSnapshot>& snapshot() const { return m_snapshot; }

private:
    struct Probe {
        QString appID;
        ContinuousInstant at;
        EditableFocus focus;
    };
    struct Look {
        QString name;
        QImage icon;
    };

    void publish(const std::optional<PasteTargetSnapshot>& target);
    void publishCurrent();
    static QCoro::Task<> refreshOnceResumed(IndicatorPasteTargetMonitor* monitor, std::weak_ptr<bool> alive);
    std::optional<PasteTargetSnapshot> liveSnapshot();
    EditableFocus focus(const Candidate& candidate);
    std::optional<Candidate> desktopCandidate(Workspace& workspace);

    const Logger m_log { LogCategory::indicator };
    std::optional<PasteTargetSnapshot> m_snapshot;
    bool m_isTracking = false;
    // Whether this monitor still exists, for the reader's focus news.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<Probe> m_lastProbe;
    bool m_refreshHeld = false; // a refresh waits for the probes' hold to end
    // Name and icon by application id; a desktop-file lookup and an icon load 20 times
    // a second would cost far more than the rest of a tick. A miss is kept too.
    QHash<QString, std::optional<Look>> m_looks;
};

} // namespace quorvik
