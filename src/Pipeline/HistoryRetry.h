#pragma once

#include "Logging/Logger.h"
#include "Pipeline/AbortableJob.h"
#include "Pipeline/CaptureDelivery.h"
#include "Pipeline/PipelineCollaborators.h"
#include "Stores/ClipboardEntry.h"
#include "Transcription/TranscriptionRequest.h"
#include "Transcription/VerifiedTextCleanupOutcome.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quorvik {

// Makes a History entry without AI-processed text complete: a clean-up of its saved
// text, else a new transcription of its recording, committed only over the text the
// retry started from. The pipeline holds its interlock around `run`.
class HistoryRetry : public AbortableJob {
public:
    HistoryRetry(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery);

    // The entry with this id, when it has no AI-processed text.
    std::optional<ClipboardEntry> retriable(const QUuid& id) const;
    QCoro::Task<> run(QUuid id, ClipboardEntry entry);

private:
    // The verified clean-up of the entry's saved text; none when the text is not one to
    // clean up (empty, or a live draft).
    QCoro::Task<std::optional<VerifiedTextCleanupOutcome>> cleanUpSavedText(
        ClipboardEntry entry, TranscriptionRequest settings);
    // A new transcription of the entry's recording (`request` holds it).
    QCoro::Task<> retranscribe(QUuid id, ClipboardEntry entry, TranscriptionRequest request);
    QCoro::Task<> commit(QUuid id, ClipboardEntry entry, QString text);
    QCoro::Task<> keepFailure(QUuid id, VerifiedTextCleanupOutcome outcome);

    const Logger m_log { LogCategory::pipeline };
    const PipelineCollaborators& m_c;
    const std::shared_ptr<CaptureDelivery> m_delivery;
};

} // namespace quorvik
