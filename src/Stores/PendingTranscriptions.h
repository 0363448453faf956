#pragma once

#include "Logging/Logger.h"
#include "Stores/PendingTranscribing.h"
#include "Utilities/SerialQueue.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvik {

// The signed-in user's captures that still await transcription or delivery, two files
// each in the user's "pending" folder: the audio (<ID>.m4a or <ID>.wav) and its JSON
// sidecar (<ID>.json). The folder is the whole state. Paths are only ever the folder,
// the canonical text of a strictly parsed UUID and a fixed extension: nothing of a
// file's contents becomes a path. Main thread; file work is small and runs there, all
// but the flush of what was written to the disk, which a thread of the queue's own does
// afterwards (a killed process loses nothing written, a power cut at most the last
// few milliseconds' writes).
class PendingTranscriptions : public QObject, public PendingTranscribing {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;
    // Flushes one written file, or a folder, to the disk; run on the queue's own thread.
    using Sync = std::function<void(const QString& path)>;

    // Without `sync`, each path is flushed with fsync.
    explicit PendingTranscriptions(
        std::optional<QString> directory = std::nullopt, Now now = [] { return QDateTime::currentDateTimeUtc(); },
        Sync sync = {}, QObject* parent = nullptr);
    // Waits for the flush of everything written.
    ~PendingTranscriptions() override;

    QList<PendingItem> items() const override { return m_items; }
    const std::optional<QString>& directory() const { return m_dir; }

    // Attaches to that user's folder (and rescans), or detaches when there is none.
    // The previous user's items are dropped at once, never shown under another account.
    void switchTo(const std::optional<QString>& userID);

    [[nodiscard]] QCoro::Task<tl::expected<PendingItem, PendingError>> save(QByteArray audio,
        TranscriptionAudioFormat audioFormat, std::optional<std::int64_t> durationMs,
        std::optional<QString> appBundleID, DictationProcessingPolicy processingPolicy,
        std::optional<QUuid> clientRecordingId) override;
    QCoro::Task<bool> recordAccepted(QUuid id, QString text, bool aiProcessed) override;
    QCoro::Task<bool> remove(QUuid id) override;
    QCoro::Task<> recordFailure(QUuid id, QString error) override;
    QCoro::Task<bool> markHistoryTextDraft(QUuid id) override;
    QCoro::Task<> refresh() override;
    quint64 attachment() const override { return m_generation; }

    // The rescan itself, synchronous.
    void rescan();

signals:
    void itemsChanged();

private:
    void attach(const QString& directory);
    void setItems(QList<PendingItem> items);
    QString pathFor(const QString& idText, const QString& extension) const;
    static QByteArray sidecarBytes(const PendingItem& item);
    // Writes the sidecar of an item; the error's text when it fails.
    std::optional<QString> writeSidecar(const PendingItem& item);
    // Hands written files to the flush thread; the files handed over before its next
    // turn are flushed together, and their folder once after them.
    void syncLater(const QStringList& paths);
    qsizetype indexOf(const QUuid& id) const;
    // Renames an unusable sidecar beside itself ("<name>.unreadable"); false when it stays.
    bool moveAside(const QString& sidecarName) const;

    const Logger m_log { LogCategory::pending };
    const Now m_now;
    const Sync m_sync;
    // What was written and not yet flushed, shared with the flush thread.
    struct Unsynced {
        std::mutex mutex;
        QSet<QString> paths;
    };
    const std::shared_ptr<Unsynced> m_unsynced = std::make_shared<Unsynced>();
    std::unique_ptr<SerialQueue> m_syncQueue;
    std::optional<QString> m_dir;
    QList<PendingItem> m_items;
    quint64 m_generation = 0;
};

} // namespace quorvik
