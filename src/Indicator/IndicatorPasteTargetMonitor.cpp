#include "Indicator/IndicatorPasteTargetMonitor.h"

#include "Paste/AccessibilityReader.h"
#include "Paste/FocusedEditableProbe.h"
#include "Paste/FrontmostApp.h"
#include "Paste/Pasteboard.h"
#include "Platform/Workspace.h"
#include "Utilities/FireAndForget.h"

namespace quorvik {

void IndicatorPasteTargetMonitor::useDesktop(Workspace& workspace, AccessibilityReader* reader)
{
    frontmostProvider = [this, &workspace] { return desktopCandidate(workspace); };
    editableProbe = [reader](qint64 pid) {
        if (!reader)
            return EditableFocus::unknown;
        return FocusedEditableProbe::inspect(*reader, pid, false).focus;
    };
    hearsFocusChanges = !reader || reader->reportsFocusChanges();
    if (reader && reader->reportsFocusChanges()) {
        // The reader may outlive this monitor.
        reader->onFocusChange = [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock())
                focusChanged();
        };
    }
}

void IndicatorPasteTargetMonitor::holdProbesDuringPastes(Pasteboard& pasteboard)
{
    probesHeld = [&pasteboard] { return pasteboard.fetchPending(); };
    probesResume = [&pasteboard] { return pasteboard.waitUntilFetched(pasteFetchLimit); };
}

void IndicatorPasteTargetMonitor::start()
{
    if (m_isTracking) {
        refresh();
        return;
    }
    m_isTracking = true;
    refresh();
    m_log.debug(QStringLiteral("Paste-target monitor started"));
}

void IndicatorPasteTargetMonitor::stop()
{
    if (!m_isTracking)
        return;
    m_isTracking = false;
    m_lastProbe.reset();
    publish(std::nullopt);
    m_log.debug(QStringLiteral("Paste-target monitor stopped"));
}

void IndicatorPasteTargetMonitor::refresh()
{
    if (!m_isTracking || m_refreshHeld)
        return;
    if (probesHeld && probesHeld()) {
        m_refreshHeld = true;
        fireAndForget(refreshOnceResumed(this, m_alive));
        return;
    }
    publishCurrent();
}

QCoro::Task<> IndicatorPasteTargetMonitor::refreshOnceResumed(
    IndicatorPasteTargetMonitor* monitor, std::weak_ptr<bool> alive)
{
    if (monitor->probesResume) {
        auto resumed = monitor->probesResume();
        co_await resumed;
    }
    if (!alive.lock())
        co_return;
    monitor->m_refreshHeld = false;
    if (monitor->m_isTracking)
        monitor->publishCurrent();
}

void IndicatorPasteTargetMonitor::publishCurrent()
{
    if (snapshotProvider)
        publish(snapshotProvider());
    else
        publish(liveSnapshot());
}

void IndicatorPasteTargetMonitor::focusChanged()
{
    if (!m_isTracking)
        return;
    m_lastProbe.reset();
    refresh();
}

void IndicatorPasteTargetMonitor::noteProbe(const QString& appID, EditableFocus focus, ContinuousInstant at)
{
    if (!m_isTracking || appID.isEmpty() || (m_lastProbe && m_lastProbe->at > at))
        return;
    m_lastProbe = Probe { appID, at, focus };
}

std::optional<PasteTargetSnapshot> IndicatorPasteTargetMonitor::liveSnapshot()
{
    std::optional<Candidate> candidate;
    if (frontmostProvider)
        candidate = frontmostProvider();
    if (!candidate) {
        m_lastProbe.reset();
        return std::nullopt;
    }
    if (focus(*candidate) != EditableFocus::editable)
        return std::nullopt;
    return candidate->snapshot;
}

EditableFocus IndicatorPasteTargetMonitor::focus(const Candidate& candidate)
{
    const ContinuousInstant t = now();
    if (m_lastProbe && m_lastProbe->appID == candidate.snapshot.appID && t - m_lastProbe->at < probeReuse)
        return m_lastProbe->focus;
    const EditableFocus found = editableProbe ? editableProbe(candidate.pid) : EditableFocus::unknown;
    m_lastProbe = Probe { candidate.snapshot.appID, t, found };
    return found;
}

void IndicatorPasteTargetMonitor::publish(const std::optional<PasteTargetSnapshot>& target)
{
    const bool same = (!target && !m_snapshot) || (target && m_snapshot && target->isSameTarget(*m_snapshot));
    if (same)
        return;
    m_snapshot = target;
    if (onChange)
        onChange(target);
}

std::optional<IndicatorPasteTargetMonitor::Candidate> IndicatorPasteTargetMonitor::desktopCandidate(
    Workspace& workspace)
{
    const auto app = workspace.frontmostApplication();
    if (!app || !app->id || app->id->isEmpty() || !app->processID)
        return std::nullopt;
    const QString& appID = *app->id;
    auto found = m_looks.constFind(appID);
    if (found == m_looks.constEnd()) {
        std::optional<Look> look;
        QImage icon = workspace.applicationIcon(appID, app->windowID);
        if (!icon.isNull()) {
            look = Look { FrontmostApp::appName(workspace, appID), std::move(icon) };
        }
        found = m_looks.insert(appID, look);
    }
    if (!*found)
        return std::nullopt;
    return Candidate { *app->processID, PasteTargetSnapshot { appID, (*found)->name, (*found)->icon } };
}

} // namespace quorvik
