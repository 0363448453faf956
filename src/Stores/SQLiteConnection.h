#pragma once

#include "Stores/SQLiteError.h"
#include "Stores/SQLiteStatement.h"

#include <QString>

#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>

struct sqlite3;

namespace quorvik {

// One open SQLite connection of a store, used only on that store's queue. No PRAGMA is
// ever set: journal mode and synchronous mode stay SQLite's defaults, so the file stays
// an ordinary rollback-journal database with nothing beside it. A lock another
// connection or process holds (a backup, a second tool reading the file) is waited for,
// a few seconds at most, before a statement fails with "database is locked".
class SQLiteConnection {
public:
    static constexpr std::chrono::milliseconds defaultBusyWait { 5000 };

    struct OpenFailure {
        int code = 0;
        QString message; // SQLite's text, or "unknown"
    };
    using Result = tl::expected<void, SQLiteError>;

    // Opens (and creates) the file for reading and writing; the folder must exist.
    [[nodiscard]] static tl::expected<SQLiteConnection, OpenFailure> open(const QString& path);

    SQLiteConnection(SQLiteConnection&& other) noexcept;
    SQLiteConnection& operator=(SQLiteConnection&& other) noexcept;
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;
    ~SQLiteConnection();

    sqlite3* get() const { return m_db; }
    const QString& domain() const { return m_domain; }
    void setDomain(QString domain) { m_domain = std::move(domain); }

    // How long a statement waits for another connection's lock before it fails busy
    // (`defaultBusyWait` from the open); `onWait`, when set, is called on the
    // connection's thread once at the start of each wait.
    void setBusyWait(std::chrono::milliseconds limit, std::function<void()> onWait = {});

    // The connection's current error text, "unknown" when it has none.
    QString errorMessage() const;
    int changes() const;

    // One execute call of a constant text; a result other than OK is `operation`'s error.
    [[nodiscard]] Result execute(const char* sql, const QString& operation);
    [[nodiscard]] tl::expected<SQLiteStatement, SQLiteError> prepare(const char* sql, const QString& operation);
    // Prepares `sql` (a refusal is `prepareOperation`'s error), binds its parameters with
    // `bind` (SQLite's first failing code, or OK) and steps it to its end; a failing bind
    // or step is `operation`'s error. The history's writes are each one of these.
    [[nodiscard]] Result run(const char* sql, const QString& prepareOperation, const QString& operation,
        const std::function<int(SQLiteStatement&)>& bind);
    // The first of `codes` that is not OK, or OK: several binds as one.
    static int firstFailure(std::initializer_list<int> codes);
    // The operation's failure with SQLite's current message.
    SQLiteError failure(const QString& operation, int code) const;

    // "BEGIN IMMEDIATE", the work, "COMMIT"; a failing work or commit is rolled back
    // (a failed rollback is dropped) and the work's or the commit's error returned.
    [[nodiscard]] Result transaction(const std::function<Result()>& work);

    void close();

private:
    struct BusyWait {
        std::chrono::milliseconds limit;
        std::function<void()> onWait;
    };
    explicit SQLiteConnection(sqlite3* db);
    static int waitWhileBusy(void* context, int attempts);

    sqlite3* m_db = nullptr;
    // On the heap: SQLite holds its address across moves of the connection.
    std::unique_ptr<BusyWait> m_busy;
    QString m_domain;
};

} // namespace quorvik
