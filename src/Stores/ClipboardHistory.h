#pragma once

#include "Logging/Logger.h"
#include "Stores/ClipboardHistoring.h"
#include "Stores/ClipboardStore.h"
#include "Stores/RecordingAudioStore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class UserDefaults;

// The signed-in user's dictation history, newest first, mirrored row for row in
// "clipboard.sqlite", with the link from each entry to its saved recording. Switched in
// place between users; main thread only.
class ClipboardHistory : public QObject, public ClipboardHistoring {
    Q_OBJECT
    Q_PROPERTY(QList<ClipboardEntry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QSet<QUuid> audioEntryIDs READ audioEntryIDs NOTIFY audioEntryIDsChanged)

public:
    using StorePathForUser = std::function<QString(const QString& userID)>;
    using Clock = std::function<QDateTime()>;

    struct Options {
        // Where a user's database lies; its recordings are in "recordings" beside it.
        StorePathForUser storePathForUser;
        Clock now;
    };

    // `encoding` null: the program's transcoder. Starts detached, or attached to `storePath` when one is given (its
    // recordings in `recordingsDirectory`, else in "recordings" beside it).
    ClipboardHistory(UserDefaults& defaults, std::shared_ptr<const RecordingEncoding> encoding,
        std::optional<QString> storePath = std::nullopt, std::optional<QString> recordingsDirectory = std::nullopt,
        Options options = {}, QObject* parent = nullptr);
    ~ClipboardHistory() override;

    void switchTo(const std::optional<QString>& userID);

    using ClipboardHistoring::add;
    QList<ClipboardEntry> entries() const override { return m_entries; }
    QSet<QUuid> audioEntryIDs() const { return m_audioEntryIDs; }
    std::optional<ClipboardEntry> latest() const override;
    QCoro::Task<bool> add(std::optional<QUuid> id, QString text, std::optional<QString> source,
        std::optional<QString> windowName, bool aiProcessed, std::optional<QByteArray> audio) override;
    QCoro::Task<bool> updateText(QUuid id, QString text) override;
    QCoro::Task<ConditionalReplace> replaceIfTextIs(QUuid id, QString expectedText, QString text,
        std::optional<QString> source, std::optional<QString> windowName, bool aiProcessed) override;
    QCoro::Task<> deleteEntry(QUuid id) override;
    QCoro::Task<> clear() override;
    std::optional<QUrl> audioURL(const QUuid& id) const override;
    QCoro::Task<bool> recordingSaved(QUuid id) override;
    quint64 attachment() const override { return m_attachment; }

    void keepRecordingsSettingDidChange();

    // For tests: the attached database, and the recordings epoch.
    const std::shared_ptr<ClipboardStore>& store() const { return m_store; }
    qint64 audioGeneration() const { return m_audioGeneration; }

signals:
    void entriesChanged();
    void audioEntryIDsChanged();
    // A save asked by an add has finished; `linked` when audioURL(id) now gives it.
    void recordingSaveFinished(const QUuid& id, bool linked);
    // The recordings found at attach have been applied (or dropped as stale).
    void recordingsReconciled();

private:
    void attach(const QString& storePath, const QString& recordingsDirectory);
    void resetAudio(std::unique_ptr<RecordingAudioStore> store);
    void forgetRecordings(const QList<QUuid>& ids);
    void saveRecording(QByteArray audio, const QUuid& id);
    void recordingsFound(const QHash<QUuid, QString>& found, qint64 generation);
    void recordingSavedAt(const QUuid& id, const std::optional<QString>& path, qint64 generation);
    void setEntries(QList<ClipboardEntry> entries);
    // The written entry in its place by time, replacing any with its id.
    void place(ClipboardEntry entry);
    void setAudioEntryIDs(QSet<QUuid> ids);

    Logger m_log { LogCategory::clipboardHistory };
    UserDefaults& m_defaults;
    std::shared_ptr<const RecordingEncoding> m_encoding;
    Options m_options;
    QList<ClipboardEntry> m_entries;
    QSet<QUuid> m_audioEntryIDs;
    std::shared_ptr<ClipboardStore> m_store;
    std::unique_ptr<RecordingAudioStore> m_audioStore;
    QHash<QUuid, QUrl> m_audioURLs;
    qint64 m_audioGeneration = 0;
    quint64 m_attachment = 0;
    bool m_keepRecordings = true;
    QHash<QUuid, int> m_savesInFlight;
};

} // namespace quorvik
