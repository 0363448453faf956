#pragma once

#include "Live/DictationProcessingPolicy.h"
#include "Logging/Logger.h"
#include "Pipeline/AbortableJob.h"
#include "Pipeline/CaptureDelivery.h"
#include "Pipeline/CaptureRecord.h"
#include "Pipeline/CaptureRecovery.h"
#include "Pipeline/PipelineCollaborators.h"
#include "Stores/PendingItem.h"
#include "Transcription/TranscriptionAnswerText.h"
#include "Transcription/TranscriptionError.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>

#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quorvik {

// The captures saved for retry, worked through one after another in one run: a stored
// accepted text shown, a saved History text cleaned up, else the audio sent again; the
// run ends with one summary on the indicator. Each item is taken in under a record of its
// own (its id, length and recording). The pipeline holds its interlock around `run`, so
// one retry runs at a time.
class PendingRetry : public AbortableJob {
public:
    PendingRetry(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery,
        std::shared_ptr<CaptureRecovery> recovery);

    // The pending items with these ids (every item when absent), once the captures
    // held in memory for want of room have joined the queue (they join the selection).
    QCoro::Task<QList<PendingItem>> select(std::optional<QSet<QUuid>> ids);
    QCoro::Task<> run(QList<PendingItem> selected);

private:
    // What one run has seen so far; the summary is chosen from it.
    struct Tally {
        qsizetype selected = 0;
        qint64 failedCount = 0; // still pending with a failure, or not settled
        bool resultShown = false; // a text was left on the result panel
        bool noticeShown = false; // a verified no-speech notice is on the indicator
        qint64 untranscribedCount = 0; // kept in History without text
        qint64 emptyTranscriptCount = 0; // of those, because no usable transcription came back
        qint64 missingAudioRemoved = 0; // removed because their audio was gone
        qint64 editsDelivered = 0; // delivered as the user corrected them in History
    };
    struct RetriedTextDelivery {
        bool succeeded = false; // written ahead, kept in History, and the item removed
        bool manualPasteNeeded = false; // delivered, but onto the result panel
        bool usersEdit = false; // what was delivered is the user's History edit
    };
    // A text for an item: a clean-up of History's text, or of a new transcription, or
    // the text the user saved in History, delivered as it stands.
    struct RetriedText {
        QString text {};
        bool fromSavedText = true;
        bool usersEdit = false;
    };

    // One item taken in again: what is kept of it, and the policy it is retried under.
    struct Retried {
        CaptureRecord record {};
        DictationProcessingPolicy policy {};
    };

    QCoro::Task<> retryItem(PendingItem item, DictationProcessingPolicy fallback);
    // The item's audio when it can be sent; otherwise the item is settled or kept.
    QCoro::Task<std::optional<QByteArray>> usableAudio(const PendingItem& item);
    // An item an earlier attempt settled: its stored text shown and kept, never pasted.
    QCoro::Task<> settleAcceptedItem(PendingItem item);
    // An item whose text (`what`) is shown: its failure recorded when History did not
    // keep it, else the item removed; true once removed.
    QCoro::Task<bool> settleShownItem(QUuid id, bool historyKept, QString what);
    // A clean-up of the item's History text; false when there is none or it did not verify.
    QCoro::Task<bool> retryFromSavedText(Retried& retried, PendingItem item);
    QCoro::Task<> retranscribe(Retried& retried, PendingItem item);
    QCoro::Task<> keepFailedRetranscription(Retried& retried, PendingItem item, TranscriptionError error);
    QCoro::Task<> takeAnswer(Retried& retried, PendingItem item, TranscriptionAnswerText::UnusableAnswer answer);
    QCoro::Task<> keepRetriedWithoutText(
        Retried& retried, PendingItem item, TranscriptionAnswerText::UnusableAnswer answer);
    QCoro::Task<> settleRetriedNoSpeech(Retried& retried, PendingItem item);
    // Writes the text ahead into the item, delivers it under the item's app and id, and
    // removes the item once History holds it; otherwise the failure is recorded on it.
    QCoro::Task<> deliverRetriedText(Retried& retried, PendingItem item, RetriedText text);
    QCoro::Task<RetriedTextDelivery> deliverAndSettle(Retried& retried, PendingItem item, RetriedText text);
    void showSummary();
    // The History text of the capture with this id when no verified clean-up made it.
    std::optional<QString> unverifiedHistoryText(const QUuid& id) const;
    // The text the user saved in History for the capture with this id, when they did.
    std::optional<QString> editedHistoryText(const QUuid& id) const;

    const Logger m_log { LogCategory::pipeline };
    const PipelineCollaborators& m_c;
    const std::shared_ptr<CaptureDelivery> m_delivery;
    const std::shared_ptr<CaptureRecovery> m_recovery;
    Tally m_tally;
};

} // namespace quorvik
