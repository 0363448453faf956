#pragma once

#include "Assistant/Reports/TranscriptionQualityReporting.h"
#include "Logging/Logger.h"
#include "Paste/PasteAttempt.h"
#include "Pipeline/AbortableJob.h"
#include "Pipeline/CaptureRecord.h"
#include "Pipeline/PipelineCollaborators.h"
#include "Pipeline/PipelineStopwatch.h"
#include "Transcription/TranscriptionError.h"
#include "Transcription/TranscriptionRequest.h"
#include "Transcription/TranscriptionResponse.h"
#include "Utilities/ContinuousClock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// The steps every road of the pipeline ends with, and what the roads share of it: the
// paste or the result panel, the history entry with the capture's recording, the quality
// report, the timing summary, the stores a delivery may write to, and the offer a raw
// paste after a failed clean-up leaves. Owned by the pipeline and
// shared with the roads that run its steps; aborted at the pipeline's end. Main thread only.
class CaptureDelivery : public AbortableJob, public std::enable_shared_from_this<CaptureDelivery> {
public:
    // What a paste-or-present step hands back: whether the keystroke was posted and
    // when, whether final delivery kept the text in the history, when the focus probe
    // finished, and the attempt for paste-target tracking (none once it was handed on).
    struct PasteDeliveryResult {
        bool eventPosted = false;
        std::optional<ContinuousInstant> eventPostedAt;
        bool historyPersisted = false;
        std::optional<ContinuousInstant> probeFinishedAt;
        std::optional<PasteAttempt> pasteAttempt;
    };

    // Whether a delivery is classified for the quality report, and how.
    struct DeliveryQualityReport {
        bool report = true;
        bool cleanupRequested = false;
        static DeliveryQualityReport completed(bool cleanupRequested) { return { true, cleanupRequested }; }
        static DeliveryQualityReport skipped() { return { false, false }; }
    };

    // One text to deliver: where it goes in History (a new entry unless `historyEntryID`
    // names one), the application it is attributed to, and how its quality is reported.
    struct Delivery {
        QString text {};
        std::optional<QString> attributionBundleID {};
        bool aiProcessed = false;
        DeliveryQualityReport quality = DeliveryQualityReport::skipped();
        std::optional<QUuid> historyEntryID {};
    };

    // An offer to run a failed clean-up again.
    struct FailedCleanupOffer {
        std::optional<QUuid> historyID;
        QString text;
        std::optional<QString> source;
        bool rawPastePosted = false;
    };

    // The stores attached when a capture (or a retry run) was taken in for delivery. A
    // user switch or sign-out attaches others: then the capture writes nothing to them,
    // and its queued copy stays in its own account's folder.
    struct StoresAttachment {
        quint64 history = 0;
        quint64 pending = 0;
        bool operator==(const StoresAttachment&) const = default;
    };

    // What became of the texts delivered since the stores were last noted (the capture
    // under delivery): whether History kept a text of it, and the text delivered when
    // History could not keep it.
    struct CaptureKeeping {
        struct UnkeptText {
            QString text;
            bool aiProcessed = false;
        };
        bool textInHistory = false;
        std::optional<UnkeptText> unkept;
    };

    // `onSummary` is the pipeline's own hook, read at each summary.
    CaptureDelivery(const PipelineCollaborators& collaborators, std::function<ContinuousInstant()> now,
        const std::function<void(const QString&)>& onSummary);

    ContinuousInstant now() const { return m_now(); }
    const std::function<ContinuousInstant()>& clock() const { return m_now; }
    bool copyToClipboard() const;

    // Paste the text or show it on the result panel, refresh the usage figures, keep it
    // in the history (with the capture's recording), report its quality, show `done` and start
    // the edit watch after a posted paste, and track where it went.
    QCoro::Task<PasteDeliveryResult> finalizeDelivery(CaptureRecord capture, Delivery delivery);
    // The paste, or the result panel when the focus cannot take text or the paste was
    // not posted; the panel says whether the text is AI-processed.
    QCoro::Task<PasteDeliveryResult> pasteOrPresentWithTiming(QString text, bool aiProcessed);
    // Starts the capture's retained recording's upload, then writes the delivery's text
    // into the history (its quality report is not read), naming the window in front now
    // if it is the delivery's application's.
    QCoro::Task<bool> addDictationToHistory(CaptureRecord capture, Delivery entry);
    // The same with the window's title read before (the paste's keystroke).
    QCoro::Task<bool> addDictationToHistory(CaptureRecord capture, Delivery entry, std::optional<QString> windowName);
    void uploadCaptureAudio(const CaptureRecord& capture);
    // Pastes the newest dictation in the history again (the private-paste hotkey).
    QCoro::Task<> pasteLatest();
    // Removes a settled pending item; when that fails the item keeps `failure` as its error.
    QCoro::Task<bool> removePendingOrRecordFailure(QUuid id, QString failure);

    // The report of a failed transcription, when its case has one.
    void reportQuality(const CaptureRecord& capture, const TranscriptionError& error,
        std::optional<qint64> durationMs = std::nullopt, const std::optional<QString>& engine = std::nullopt);
    void reportQuality(const CaptureRecord& capture, AdminTranscriptionQualityCategory category, const QString& reason,
        std::optional<qint64> durationMs = std::nullopt, const std::optional<QString>& engine = std::nullopt);

    // Writes the summary as one log entry, then hands it to onSummary.
    void logSummary(const PipelineStopwatch& sw);
    // The log line, the indicator state and the error cue of a failed transcription.
    void handleTranscriptionError(const TranscriptionError& error, bool asking);
    // "No transcription received", unless the capture was lost to the disk: then the
    // disk's error follows instead.
    void showNoTranscriptionReceived(const CaptureRecord& capture);

    StoresAttachment attachedStores() const;
    bool captureStoresChanged() const;
    // Notes the attached stores for the work running until the returned guard ends, and
    // starts its keeping afresh.
    [[nodiscard]] std::shared_ptr<void> noteCaptureStores();
    const CaptureKeeping& captureKeeping() const { return m_captureKeeping; }

    const std::optional<FailedCleanupOffer>& failedCleanupOffer() const { return m_failedCleanupOffer; }
    // Records the offer a raw delivery after a failed clean-up leaves, replacing any other.
    void setFailedCleanupOffer(std::optional<FailedCleanupOffer> offer) { m_failedCleanupOffer = std::move(offer); }

private:
    // The title of the window in front when it is `appID`'s.
    std::optional<QString> windowTitleOf(const std::optional<QString>& appID) const;
    void reportDelivery(const CaptureRecord& capture, const Delivery& delivery, const PasteDeliveryResult& pasted);
    void trackPasteTarget(const CaptureRecord& capture, const Delivery& delivery, const PasteDeliveryResult& pasted);

    const Logger m_log { LogCategory::pipeline };
    const PipelineCollaborators& m_c;
    std::function<ContinuousInstant()> m_now;
    const std::function<void(const QString&)>& m_onSummary;
    std::optional<StoresAttachment> m_captureStores;
    CaptureKeeping m_captureKeeping;
    std::optional<FailedCleanupOffer> m_failedCleanupOffer;
};

} // namespace quorvik
