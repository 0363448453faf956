#pragma once

#include "Live/DictationProcessingPolicy.h"
#include "Logging/Logger.h"
#include "Pipeline/AbortableJob.h"
#include "Pipeline/CaptureDelivery.h"
#include "Pipeline/CaptureRecord.h"
#include "Pipeline/PipelineCollaborators.h"
#include "Pipeline/PipelineStopwatch.h"
#include "Stores/PendingError.h"
#include "Transcription/TranscriptionAudioFormat.h"
#include "Transcription/TranscriptionError.h"
#include "Transcription/TranscriptionRequest.h"
#include "Transcription/TranscriptionResponse.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace quorvik {

// What a capture keeps when its text cannot be delivered as it should: the recovery
// after a failed transcription, a raw transcript kept in History (and pasted raw with
// the clean-up offered again), an empty entry holding the recording for a later
// re-transcription, and the captures the pending queue could not take, held until a
// retry has room for them.
class CaptureRecovery : public AbortableJob, public std::enable_shared_from_this<CaptureRecovery> {
public:
    using PasteDeliveryResult = CaptureDelivery::PasteDeliveryResult;
    using Delivery = CaptureDelivery::Delivery;
    // A failure that is not a transcription error, with its description.
    struct OtherFailure {
        QString description;
    };
    using DeliveryFailure = std::variant<TranscriptionError, OtherFailure>;

    // A capture without text: an empty History entry holding its recording for a later
    // re-transcription, under the id of its queued copy, which goes only once the
    // history holds the recording itself.
    struct UntranscribedCapture {
        std::optional<QUuid> id {};
        std::optional<QString> source {};
        bool emptyTranscript = false;
        std::optional<QString> pendingError {}; // recorded on the queued copy that stays
    };
    // A text that is not AI-processed, kept in the history; with `pasteRaw`, pasted and
    // the clean-up offered again.
    struct UnverifiedText {
        QString text {};
        std::optional<QString> source {};
        std::optional<QUuid> historyID {};
        bool pendingSaved = false;
        bool pasteRaw = false;
    };
    // A batch capture whose request failed: what is kept of it, its queued copy, and the
    // texts it falls back on (the on-device text, which may be pasted, and a live draft,
    // kept only in History).
    struct FailedBatch {
        CaptureRecord record {};
        std::optional<QUuid> pendingID {};
        std::optional<QString> fallbackSpeechText {};
        std::optional<QString> historyOnlySpeechText {};
    };
    // A capture the pending queue could not take (a full disk): held here until it has
    // been delivered and kept, and queued by the next retry once there is room.
    struct UnsavedCapture {
        QByteArray audio {};
        TranscriptionAudioFormat audioFormat = TranscriptionAudioFormat::wav;
        std::optional<qint64> durationMs {};
        std::optional<QString> appBundleID {};
        DictationProcessingPolicy processingPolicy {};
        std::optional<QUuid> clientRecordingId {};
        // The text already delivered for it, when that text could not be kept.
        std::optional<QString> deliveredText {};
        bool deliveredAIProcessed = false;
        CaptureDelivery::StoresAttachment stores {};
    };

    CaptureRecovery(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery);

    // Keeps whatever a failed batch transcription left (the queued recording, any text in
    // the history), tells the user, and ends the capture's summary on `sw`.
    QCoro::Task<> recoverFromFailedTranscribe(
        FailedBatch capture, PipelineStopwatch& sw, DeliveryFailure error, TranscriptionRequest request);
    QCoro::Task<bool> persistUntranscribedCapture(CaptureRecord record, UntranscribedCapture capture);
    QCoro::Task<std::optional<PasteDeliveryResult>> keepUnverifiedTranscriptInHistory(
        CaptureRecord record, UnverifiedText unverified);
    // Pastes a raw text after its clean-up failed and offers the clean-up again.
    QCoro::Task<PasteDeliveryResult> pasteRawAfterFailedCleanup(
        CaptureRecord record, Delivery raw, bool reportDelivery);
    // A failure recorded on a queued item also counts one more attempt on it.
    static QCoro::Task<> recordPendingFailure(PendingTranscribing* pending, QUuid id, QString error);
    static bool audioLooksLikeSpokenCapture(std::optional<qint64> durationMs, qint64 audioByteCount);

    // A guard that, when the batch road ends, holds the capture the queue refused with
    // `failure` unless History kept its text.
    std::shared_ptr<void> holdWhenUnsaved(std::optional<PendingError> failure, UnsavedCapture held);
    // Queues the held captures of the attached stores, while the queue takes them.
    QCoro::Task<> queueUnsavedCaptures();

private:
    // The recovery of a request without clean-up: the on-device text delivered, a live
    // draft kept in History, else the recording kept for a later re-transcription.
    QCoro::Task<> recoverUncleanedText(
        const FailedBatch& capture, const TranscriptionRequest& request, QString description);
    QCoro::Task<> deliverFallbackText(
        const FailedBatch& capture, const TranscriptionRequest& request, QString description);
    // The recovery of a request with clean-up: any text kept in History, raw, and
    // shown or pasted raw where the failure allows it.
    QCoro::Task<> recoverAfterFailedCleanup(
        const FailedBatch& capture, const TranscriptionRequest& request, DeliveryFailure error);
    // The queued copy of an empty History entry goes once History holds its recording.
    QCoro::Task<bool> settleUntranscribedCopy(QUuid id, bool persisted, QString failure);
    bool showUntranscribed(const CaptureRecord& record, bool persisted, bool emptyTranscript);
    // After the batch road of a capture the queue could not take: held, and the user told.
    void holdUnsavedCapture(UnsavedCapture capture, const PendingError& error);

    const Logger m_log { LogCategory::pipeline };
    const PipelineCollaborators& m_c;
    const std::shared_ptr<CaptureDelivery> m_delivery;
    QList<UnsavedCapture> m_unsavedCaptures;
};

} // namespace quorvik
