#pragma once

#include "Logging/Logger.h"
#include "Stores/AskHistoryDB.h"
#include "Stores/AskHistoryEntry.h"
#include "Stores/SQLiteConnection.h"
#include "Utilities/SerialQueue.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// The Ask history's SQLite file, on its own queue ("com.quorvik.askhistory.store"):
// the twin of ClipboardStore without a migration, and a load that logs its failure and
// gives an empty list instead of passing it on.
class AskHistoryStore : public std::enable_shared_from_this<AskHistoryStore> {
    struct Token { };

public:
    using Work = std::function<AskHistoryDB::Result(AskHistoryDB&)>;

    static std::shared_ptr<AskHistoryStore> open(const QString& path);
    AskHistoryStore(Token, QString path);
    ~AskHistoryStore();

    AskHistoryStore(const AskHistoryStore&) = delete;
    AskHistoryStore& operator=(const AskHistoryStore&) = delete;

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_open; }

    // The newest rows up to `limit`; empty when closed or when reading fails (logged).
    QList<AskHistoryEntry> loadAll(std::int32_t limit);
    [[nodiscard]] QCoro::Task<bool> write(Work work);
    void close();

private:
    void openOrInit();
    bool runWrite(const Work& work);

    Logger m_log { LogCategory::askHistoryStore };
    QString m_path;
    std::unique_ptr<SerialQueue> m_queue;
    std::optional<SQLiteConnection> m_db; // the queue's
    bool m_open = false;
};

} // namespace quorvik
