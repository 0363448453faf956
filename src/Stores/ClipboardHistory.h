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

    // A delete the user can still take back. The entries leave `entries` (and their
    // recordings `audioEntryIDs`) at once, while their rows, marked in one transaction,
    // and their recordings stay until completeDelete() or undoDelete() is given the
    // number this returns; undoDelete() puts them back as they were. One such delete is
    // pending at a time: a newer one completes the earlier. A delete still pending when
    // the file is next opened (the program quit, was killed, or the user switched) is
    // completed then.
    struct PendingDeletion {
        quint64 number = 0; // 0: nothing was hidden (none of the ids shown, or the store refused)
        qsizetype count = 0;
    };
    QCoro::Task<PendingDeletion> deleteUndoably(QList<QUuid> ids);
    // True when the entries are back.
    QCoro::Task<bool> undoDelete(quint64 number);
    QCoro::Task<> completeDelete(quint64 number);
    // The pending delete's number, 0 while none.
    quint64 pendingDelete() const { return m_pendingDelete ? m_pendingDelete->number : 0; }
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
    void dropAudioIDs(const QList<QUuid>& ids);

    // What a pending delete hid, to put back on Undo.
    struct HiddenEntries {
        quint64 number = 0;
        std::shared_ptr<ClipboardStore> store;
        QList<ClipboardEntry> entries; // in the list's order
        QHash<QUuid, QUrl> audioURLs;
        qint64 audioGeneration = 0;
        QList<QUuid> ids() const;
    };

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
    std::optional<HiddenEntries> m_pendingDelete;
    quint64 m_pendingDeletes = 0;
};

} // namespace quorvik
