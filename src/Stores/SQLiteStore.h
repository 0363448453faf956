#pragma once

#include "Logging/Logger.h"
#include "Stores/SQLiteConnection.h"
#include "Utilities/SerialQueue.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// One SQLite file of a store, on a queue of the store's own: every use of the
// connection runs there; opening, loading and closing wait for it, writes are awaited.
// A store is opened once and, once closed, never reopened. The history stores are
// this with their schema, their statements (a handle over the connection) and their
// way of loading.
class SQLiteStore : public std::enable_shared_from_this<SQLiteStore> {
public:
    struct Setup {
        QString queueLabel; // "com.quorvik.clipboard.store"
        QString domain; // the errors' domain, "com.quorvik.clipboard.sqlite"
        const char* schema; // run on every open: CREATE ... IF NOT EXISTS
        const char* category; // LogCategory::...
    };
    using Work = std::function<SQLiteConnection::Result(SQLiteConnection&)>;

    ~SQLiteStore();
    SQLiteStore(const SQLiteStore&) = delete;
    SQLiteStore& operator=(const SQLiteStore&) = delete;

    const QString& path() const { return m_path; }
    // Whether it holds a connection (main thread).
    bool isOpen() const { return m_open; }
    void close();

protected:
    SQLiteStore(QString path, Setup setup);

    // Opens (creating when missing) the file and runs the schema, then `migrate` on the
    // open connection; waits. A store whose open failed stays closed.
    void openAndWait(const std::function<void(SQLiteConnection&)>& migrate = {});
    // Runs `read` on the queue with the connection, when the store is open; waits.
    void read(const std::function<void(SQLiteConnection&)>& read);
    // Runs the work in one transaction on the queue and resumes on the calling thread:
    // true once committed. A failure is logged and rolled back, never raised.
    [[nodiscard]] QCoro::Task<bool> transaction(Work work);
    // The same with the store's statements: the work gets a `Handle` over the connection.
    template <typename Handle>
    [[nodiscard]] QCoro::Task<bool> transactionWith(std::function<SQLiteConnection::Result(Handle&)> work)
    {
        return transaction([work = std::move(work)](SQLiteConnection& db) {
            Handle handle(db);
            return work(handle);
        });
    }

    Logger m_log;

private:
    bool runWrite(const Work& work);

    QString m_path;
    Setup m_setup;
    std::unique_ptr<SerialQueue> m_queue;
    std::optional<SQLiteConnection> m_db; // the queue's
    bool m_open = false; // the main thread's copy of whether m_db is set
};

} // namespace quorvik
