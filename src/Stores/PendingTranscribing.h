#pragma once

#include "Live/DictationProcessingPolicy.h"
#include "Stores/PendingError.h"
#include "Stores/PendingItem.h"
#include "Transcription/TranscriptionAudioFormat.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>

#include <tl/expected.hpp>

namespace quorvik {

// How the pipeline holds the pending queue.
class PendingTranscribing {
public:
    virtual ~PendingTranscribing() = default;

    // Oldest first after every rescan; saves are appended.
    virtual QList<PendingItem> items() const = 0;

    [[nodiscard]] virtual QCoro::Task<tl::expected<PendingItem, PendingError>> save(QByteArray audio,
        TranscriptionAudioFormat audioFormat, std::optional<std::int64_t> durationMs,
        std::optional<QString> appBundleID, DictationProcessingPolicy processingPolicy,
        std::optional<QUuid> clientRecordingId)
        = 0;
    // True when the sidecar now holds exactly this text and flag.
    virtual QCoro::Task<bool> recordAccepted(QUuid id, QString text, bool aiProcessed) = 0;
    // True when no item with this id is left.
    virtual QCoro::Task<bool> remove(QUuid id) = 0;
    virtual QCoro::Task<> recordFailure(QUuid id, QString error) = 0;
    // Marks that History holds a draft of the item's text; true once the sidecar says so.
    virtual QCoro::Task<bool> markHistoryTextDraft(QUuid id) = 0;
    virtual QCoro::Task<> refresh() = 0;
    // Which user's folder is attached: it changes on every attach and every detach.
    virtual quint64 attachment() const { return 0; }
};

} // namespace quorvik
