#include "Paste/PasteTargetTracking.h"

#include "Paste/FocusedEditableProbe.h"
#include "Paste/PasteFieldReader.h"
#include "Paste/PasteVerification.h"
#include "Paste/PasteWebHost.h"
#include "Platform/Workspace.h"
#include "Utilities/ContinuousTimer.h"
#include "Utilities/FireAndForget.h"

#include <QCoro/QCoroSignal>

namespace quorvik {

PasteTargetTracking::PasteTargetTracking(AccessibilityReader* reader, const Workspace& workspace)
    : m_reader(reader)
    , m_workspace(workspace)
{
}

PasteTargetTracking::~PasteTargetTracking()
{
    *m_alive = false;
}

QCoro::Task<> PasteTargetTracking::sleepUntil(ContinuousInstant instant)
{
    const auto left = instant - ContinuousClock::now();
    if (left <= ContinuousClock::duration::zero())
        co_return;
    const auto timer = std::make_unique<ContinuousTimer>();
    timer->start(std::chrono::ceil<std::chrono::milliseconds>(left));
    auto timedOut = qCoro(timer.get(), &ContinuousTimer::timeout);
    co_await timedOut;
}

std::optional<qint64> PasteTargetTracking::readCount(const AccessibilityReader::Element& element)
{
    if (!m_reader || !element)
        return std::nullopt;
    m_reader->setTimeout(FocusedEditableProbe::messageTimeout);
    return PasteFieldReader::characterCount(*m_reader, element);
}

void PasteTargetTracking::track(PasteAttempt attempt, PasteTrackingContext context, PasteTargetReporting& reporter)
{
    fireAndForget(run(std::move(attempt), std::move(context), reporter));
}

QCoro::Task<> PasteTargetTracking::run(
    PasteAttempt attempt, PasteTrackingContext context, PasteTargetReporting& reporter)
{
    const auto alive = m_alive;
    const qint64 probeMs = attempt.probeMs;
    auto building = makeReport(std::move(attempt), std::move(context));
    const PasteTargetReportBody body = co_await building;
    if (!*alive)
        co_return;
    logOutcome(body, probeMs);
    reporter.report(body);
}

QCoro::Task<PasteTargetReportBody> PasteTargetTracking::makeReport(
    PasteAttempt attempt, PasteTrackingContext context, ReadCount readCount, WaitUntil waitUntil)
{
    const auto alive = m_alive;
    if (!readCount)
        readCount = [this, alive](const AccessibilityReader::Element& element) -> std::optional<qint64> {
            if (!*alive)
                return std::nullopt; // this object is gone: read nothing more
            return this->readCount(element);
        };
    if (!waitUntil)
        waitUntil = &PasteTargetTracking::sleepUntil;
    const PasteFocusSnapshot snapshot = attempt.snapshot;

    PasteTargetReportBody body;
    body.clientRecordingId = context.clientRecordingId;
    std::optional<PasteVerification::Result> verification;
    switch (attempt.result.kind) {
    case PasteAttempt::Result::Kind::notPosted:
        body.outcome = PasteTrackingOutcomes::rawValue(PasteTrackingOutcome::failed);
        if (attempt.result.failure)
            body.failureReason = attempt.result.failure->reportReason();
        break;
    case PasteAttempt::Result::Kind::noTextField:
        body.outcome = PasteTrackingOutcomes::rawValue(PasteTrackingOutcome::noTextField);
        break;
    case PasteAttempt::Result::Kind::posted: {
        const ContinuousInstant postedAt = attempt.result.postedAt;
        const AccessibilityReader::Element element = snapshot.element;
        auto read = [readCount, element]() -> std::optional<qint64> {
            if (!element)
                return std::nullopt;
            return readCount(element);
        };
        auto wait = [waitUntil, postedAt](qint64 ms) { return waitUntil(postedAt + std::chrono::milliseconds(ms)); };
        auto checks = PasteVerification::run(snapshot.characterCount,
            PasteVerification::expectedChange(context.textLength, snapshot.selectedLength), read, wait);
        verification = co_await checks;
        if (!*alive)
            co_return body;
        body.outcome = PasteTrackingOutcomes::rawValue(verification->outcome);
        break;
    }
    }

    std::optional<QString> subrole;
    std::optional<QString> webDomain;
    if (m_reader && snapshot.element) {
        m_reader->setTimeout(FocusedEditableProbe::messageTimeout);
        subrole = PasteFieldReader::subrole(*m_reader, snapshot.element);
        if (const auto url = PasteFieldReader::webAreaURL(*m_reader, snapshot.element, snapshot.role))
            webDomain = PasteWebHost::host(*url);
    }
    const auto version
        = appVersion(snapshot.targetApp ? snapshot.targetApp->bundleURL : std::optional<QUrl>(std::nullopt));

    body.startApp = startApp(context.startApp);
    if (snapshot.targetApp)
        body.targetApp = PasteTargetReportBody::App { snapshot.targetApp->bundleID, snapshot.targetApp->name, version };
    body.focus = PasteTargetReportBody::Focus { snapshot.role, subrole, reportValue(snapshot.focus) };
    body.webDomain = webDomain;
    body.textLength = context.textLength;
    if (verification) {
        body.fieldCharDelta = verification->fieldCharDelta;
        body.verifyDelayMs = verification->verifyDelayMs;
    }
    co_return body;
}

std::optional<PasteTargetReportBody::App> PasteTargetTracking::startApp(
    const std::optional<PasteAppIdentity>& identity) const
{
    if (!identity || (!identity->bundleID && !identity->name))
        return std::nullopt;
    PasteTargetReportBody::App app;
    app.bundleId = identity->bundleID;
    app.name = identity->name;
    if (!app.name && identity->bundleID) {
        // The name of the running application with that id, when one runs.
        const auto front = m_workspace.frontmostApplication();
        if (front && front->id == identity->bundleID && !front->name.isEmpty())
            app.name = front->name;
        else if (const auto name = m_workspace.applicationName(*identity->bundleID); name && !name->isEmpty())
            app.name = name;
    }
    return app;
}

std::optional<QString> PasteTargetTracking::appVersion(const std::optional<QUrl>&)
{
    return std::nullopt;
}

void PasteTargetTracking::logOutcome(const PasteTargetReportBody& body, qint64 probeMs) const
{
    const auto number
        = [](const std::optional<qint64>& value) { return value ? QString::number(*value) : QStringLiteral("-"); };
    const QString app
        = body.targetApp && body.targetApp->bundleId ? *body.targetApp->bundleId : QStringLiteral("unknown");
    const QString role = body.focus && body.focus->role ? *body.focus->role : QStringLiteral("-");
    const QString format
        = QStringLiteral("Paste target: outcome=%1 reason=%2 app=%3 role=%4 host=%5 delta=%6 verify_ms=%7 probe_ms=%8");
    const QString reason = body.failureReason.value_or(QStringLiteral("-"));
    // The web domain is the user's own business: only whether there was one shows.
    if (body.webDomain)
        m_log.info(format, body.outcome, reason, app, role, Private { *body.webDomain }, number(body.fieldCharDelta),
            number(body.verifyDelayMs), probeMs);
    else
        m_log.info(format, body.outcome, reason, app, role, QStringLiteral("-"), number(body.fieldCharDelta),
            number(body.verifyDelayMs), probeMs);
}

} // namespace quorvik
