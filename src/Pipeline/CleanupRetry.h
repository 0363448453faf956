#pragma once

#include "Logging/Logger.h"
#include "Pipeline/AbortableJob.h"
#include "Pipeline/CaptureDelivery.h"
#include "Pipeline/PipelineCollaborators.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace quorvik {

// The failed clean-up of a raw delivery run once more: when it verifies, the cleaned
// text goes where the raw one went (over the raw paste while its program is still
// frontmost, else onto the result panel) and the offer is spent; otherwise the offer
// stays, so the prompt can be tried again. The pipeline holds its interlock around it.
class CleanupRetry : public AbortableJob {
public:
    using FailedCleanupOffer = CaptureDelivery::FailedCleanupOffer;

    CleanupRetry(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery);

    // Runs between captures: the delivery belongs to none.
    QCoro::Task<> run(FailedCleanupOffer offer);

private:
    // The cleaned text over the raw paste, kept in History; whether History took it.
    QCoro::Task<bool> replaceRawPaste(FailedCleanupOffer offer, QString cleaned);
    // The offer's queued copy goes once History holds the cleaned text.
    QCoro::Task<> dropQueuedCopy(QUuid id);

    const Logger m_log { LogCategory::pipeline };
    const PipelineCollaborators& m_c;
    const std::shared_ptr<CaptureDelivery> m_delivery;
};

} // namespace quorvik
