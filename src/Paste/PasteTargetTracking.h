#pragma once

#include "Assistant/Reports/PasteTargetReportBody.h"
#include "Assistant/Reports/PasteTargetReporting.h"
#include "Logging/Logger.h"
#include "Paste/AccessibilityReader.h"
#include "Paste/PasteAttempt.h"
#include "Paste/PasteTrackingContext.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class Workspace;

// Checks in the background whether a dictation reached its field, then logs one line
// and sends one paste-target report. Main thread only. The reader, the workspace and
// every reporter handed to `track` must outlive this object; a check still running
// when it goes stops at its next wake-up and sends nothing.
class PasteTargetTracking {
public:
    using ReadCount = std::function<std::optional<qint64>(const AccessibilityReader::Element&)>;
    using WaitUntil = std::function<QCoro::Task<>(ContinuousInstant)>;

    // `reader` may be null (no accessibility bus): the counts are then unreadable.
    PasteTargetTracking(AccessibilityReader* reader, const Workspace& workspace);
    ~PasteTargetTracking();

    // Returns at once; the checks, the log line and the report follow.
    void track(PasteAttempt attempt, PasteTrackingContext context, PasteTargetReporting& reporter);

    // `readCount` and `waitUntil` default to the field's count through the reader and
    // a sleep on the continuous clock.
    QCoro::Task<PasteTargetReportBody> makeReport(
        PasteAttempt attempt, PasteTrackingContext context, ReadCount readCount = {}, WaitUntil waitUntil = {});

    std::optional<PasteTargetReportBody::App> startApp(const std::optional<PasteAppIdentity>& identity) const;
    // Applications on Linux carry no version of their own: always none.
    static std::optional<QString> appVersion(const std::optional<QUrl>& bundleURL);
    void logOutcome(const PasteTargetReportBody& body, qint64 probeMs) const;

    static QCoro::Task<> sleepUntil(ContinuousInstant instant);

private:
    QCoro::Task<> run(PasteAttempt attempt, PasteTrackingContext context, PasteTargetReporting& reporter);
    std::optional<qint64> readCount(const AccessibilityReader::Element& element);

    Logger m_log { LogCategory::pasteTarget };
    AccessibilityReader* m_reader;
    const Workspace& m_workspace;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorvik
