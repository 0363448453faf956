#pragma once

#include "Logging/Logger.h"
#include "Stores/ClipboardEntry.h"
#include "Stores/DBHandle.h"
#include "Stores/SQLiteConnection.h"
#include "Utilities/SerialQueue.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// The dictation history's SQLite file. Every use of the connection runs on the store's
// own queue ("com.quorvik.clipboard.store"); opening, loading and closing wait for it,
// writes are awaited. A store is opened once and, once closed, never reopened.
class ClipboardStore : public std::enable_shared_from_this<ClipboardStore> {
    struct Token { };

public:
    using Work = std::function<DBHandle::Result(DBHandle&)>;

    // Opens (creating when missing) the file, with its schema and migration; waits.
    // Never fails: a store whose open failed stays closed.
    static std::shared_ptr<ClipboardStore> open(const QString& path);
    ClipboardStore(Token, QString path);
    ~ClipboardStore();

    ClipboardStore(const ClipboardStore&) = delete;
    ClipboardStore& operator=(const ClipboardStore&) = delete;

    const QString& path() const { return m_path; }
    // Whether it holds a connection (main thread).
    bool isOpen() const { return m_open; }

    // Every row, newest first; a closed store gives an empty list. Waits.
    [[nodiscard]] tl::expected<QList<ClipboardEntry>, SQLiteError> loadAll();
    // Runs the work in one transaction on the queue and resumes on the calling thread:
    // true once committed. A failure is logged and rolled back, never raised.
    [[nodiscard]] QCoro::Task<bool> write(Work work);
    void close();

private:
    void openOrInit();
    void migrateSchema();
    bool runWrite(const Work& work);

    Logger m_log { LogCategory::clipboardStore };
    QString m_path;
    std::unique_ptr<SerialQueue> m_queue;
    std::optional<SQLiteConnection> m_db; // the queue's
    bool m_open = false; // the main thread's copy of whether m_db is set
};

} // namespace quorvik
