#pragma once

#include "Logging/Logger.h"
#include "Stores/AskHistoryEntry.h"
#include "Stores/AskHistoryRecording.h"
#include "Stores/AskHistoryStore.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// The signed-in user's Ask history, newest first, at most `maxEntries` in memory and on
// disk, mirrored row for row in "ask_history.sqlite". Main thread only.
class AskHistory : public QObject, public AskHistoryRecording {
    Q_OBJECT
    Q_PROPERTY(QList<AskHistoryEntry> entries READ entries NOTIFY entriesChanged)

public:
    using StorePathForUser = std::function<QString(const QString& userID)>;
    using Clock = std::function<QDateTime()>;

    // The standard location: the user's data folder and "ask_history.sqlite".
    explicit AskHistory(qint64 maxEntries, QObject* parent = nullptr);
    AskHistory(qint64 maxEntries, StorePathForUser storePathForUser, Clock now = {}, QObject* parent = nullptr);
    ~AskHistory() override;

    void switchTo(const std::optional<QString>& userID);

    QList<AskHistoryEntry> entries() const { return m_entries; }
    qint64 maxEntries() const { return m_maxEntries; }

    void record(const QString& question, const AssistantResult& result) override;
    QCoro::Task<bool> add(AskHistoryEntry entry);
    QCoro::Task<> deleteEntry(QUuid id);
    QCoro::Task<> clearAll();

signals:
    void entriesChanged();

private:
    void publish(QList<AskHistoryEntry> entries);

    Logger m_log { LogCategory::askHistory };
    QList<AskHistoryEntry> m_entries;
    qint64 m_maxEntries;
    StorePathForUser m_storePathForUser;
    Clock m_now;
    std::shared_ptr<AskHistoryStore> m_store;
};

} // namespace quorvik
