#pragma once

#include "Stores/RecordingEncoding.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// One playback copy of each history entry's audio, ID.m4a (or ID.wav when encoding
// failed) in one folder. Every operation only queues a job and returns; the jobs run
// one at a time, in order, on the low-priority worker that every store shares
// (RecordingWorker), and those queued before the store's release still run then.
// Completions are called on the worker.
class RecordingAudioStore {
public:
    using SaveCompletion = std::function<void(std::optional<QString> filePath)>;
    using ReconcileCompletion = std::function<void(QHash<QUuid, QString> filePaths)>;

    // Without an encoding, the program's transcoder.
    explicit RecordingAudioStore(QString directory, std::shared_ptr<const RecordingEncoding> encoding = nullptr);
    ~RecordingAudioStore();

    RecordingAudioStore(const RecordingAudioStore&) = delete;
    RecordingAudioStore& operator=(const RecordingAudioStore&) = delete;

    const QString& directory() const { return m_directory; }

    void save(QByteArray audio, const QUuid& id, SaveCompletion completion);
    void deleteRecordings(const QList<QUuid>& ids);
    void deleteAll();
    void reconcile(QSet<QUuid> keeping, ReconcileCompletion completion);

    static QString fileURL(const QUuid& id, const QString& ext, const QString& directory);
    // Up to 44 bytes is a bare WAV header at most: nothing to keep.
    static constexpr qsizetype minimumBytes = 45;

private:
    void enqueue(std::function<void()> job);

    QString m_directory;
    std::shared_ptr<const RecordingEncoding> m_encoding;
};

} // namespace quorvik
