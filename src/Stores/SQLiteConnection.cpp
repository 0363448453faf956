/*
 * Owns one sqlite3 handle and turns its result codes into errors carrying the store's domain,
 * which stays empty until setDomain is called. run builds on prepare, and transaction on execute.
 * Error texts come from the handle's current state, so each error is built before the next call on
 * that handle. While another connection holds a lock, SQLite calls waitWhileBusy on the calling
 * thread until it gives up.
 */
#include "Stores/SQLiteConnection.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace quorvik {

tl::expected<SQLiteConnection, SQLiteConnection::OpenFailure> SQLiteConnection::open(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // Created owner-only here, whatever the process's umask: SQLite gives its journal and
    // WAL files the mode of the database file. An existing file keeps its mode.
    if (const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    const int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const char* text = db ? sqlite3_errmsg(db) : nullptr;
        OpenFailure failure { rc, text ? QString::fromUtf8(text) : QStringLiteral("unknown") };
        // A failed open usually still yields a handle that must be closed; the message belongs to
        // it and is copied first.
        sqlite3_close(db);
        return tl::unexpected(std::move(failure));
    }
    return SQLiteConnection(db);
}

SQLiteConnection::SQLiteConnection(sqlite3* db)
    : m_db(db)
    , m_busy(std::make_unique<BusyWait>(BusyWait { defaultBusyWait, {} }))
{
    sqlite3_busy_handler(m_db, &SQLiteConnection::waitWhileBusy, m_busy.get());
}

// Returns 1 to make SQLite try the lock again and 0 to let the call fail busy. The time waited is
// added up from the step table, not measured, so nothing is stored between calls: at attempts 3 it
// is 1 + 2 + 5 = 8 ms and the next sleep is 10.
int SQLiteConnection::waitWhileBusy(void* context, int attempts)
{
    // SQLite's own busy time-out steps: short first, so a lock held for a moment costs
    // little, then a tenth of a second each.
    static constexpr int steps[] = { 1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100 };
    static constexpr int stepCount = int(std::size(steps));
    auto* busy = static_cast<BusyWait*>(context);
    if (attempts == 0 && busy->onWait)
        busy->onWait();
    const auto stepAt = [](int attempt) { return steps[std::min(attempt, stepCount - 1)]; };
    int waited = 0;
    for (int attempt = 0; attempt < attempts; ++attempt)
        waited += stepAt(attempt);
    const int limit = int(busy->limit.count());
    if (waited >= limit)
        return 0;
    // With a 5000 ms limit the first 58 sleeps make 4928, so the 59th is cut to 72; the next call
    // adds up 5028 and gives up.
    const int step = std::min(stepAt(attempts), limit - waited);
    sqlite3_sleep(step);
    return 1;
}

// Assigns into the existing object, because SQLite keeps the address the constructor gave it; a
// new object would leave the handler with a freed one.
void SQLiteConnection::setBusyWait(std::chrono::milliseconds limit, std::function<void()> onWait)
{
    *m_busy = BusyWait { limit, std::move(onWait) };
}

SQLiteConnection::SQLiteConnection(SQLiteConnection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_busy(std::move(other.m_busy))
    , m_domain(std::move(other.m_domain))
{
}

SQLiteConnection& SQLiteConnection::operator=(SQLiteConnection&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_busy = std::move(other.m_busy);
        m_domain = std::move(other.m_domain);
    }
    return *this;
}

SQLiteConnection::~SQLiteConnection()
{
    close();
}

QString SQLiteConnection::errorMessage() const
{
    const char* text = m_db ? sqlite3_errmsg(m_db) : nullptr;
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown");
}

int SQLiteConnection::changes() const
{
    return sqlite3_changes(m_db);
}

SQLiteConnection::Result SQLiteConnection::execute(const char* sql, const QString& operation)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return tl::unexpected(failure(operation, rc));
    return {};
}

tl::expected<SQLiteStatement, SQLiteError> SQLiteConnection::prepare(const char* sql, const QString& operation)
{
    return SQLiteStatement::prepare(m_db, sql, m_domain, operation);
}

SQLiteConnection::Result SQLiteConnection::run(const char* sql, const QString& prepareOperation,
    const QString& operation, const std::function<int(SQLiteStatement&)>& bind)
{
    auto statement = prepare(sql, prepareOperation);
    if (!statement)
        return tl::unexpected(statement.error());
    if (const int bound = bind ? bind(*statement) : SQLITE_OK; bound != SQLITE_OK)
        return tl::unexpected(failure(operation, bound));
    // Only SQLITE_DONE passes, so a statement that yields a row is an error here.
    if (const int rc = statement->step(); rc != SQLITE_DONE)
        return tl::unexpected(failure(operation, rc));
    return {};
}

int SQLiteConnection::firstFailure(std::initializer_list<int> codes)
{
    for (int rc : codes)
        if (rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}

SQLiteError SQLiteConnection::failure(const QString& operation, int code) const
{
    return SQLiteError::failure(m_db, m_domain, operation, code);
}

// IMMEDIATE takes the write lock at BEGIN, so the wait for it comes before the work runs. The work
// must not start a transaction itself, as SQLite refuses a nested BEGIN.
SQLiteConnection::Result SQLiteConnection::transaction(const std::function<Result()>& work)
{
    if (auto begun = execute("BEGIN IMMEDIATE", QStringLiteral("begin transaction")); !begun)
        return begun;
    if (Result done = work(); !done) {
        (void)execute("ROLLBACK", QStringLiteral("rollback transaction"));
        return done;
    }
    // A commit that fails busy leaves the transaction open, and the next BEGIN would then be
    // refused.
    if (auto committed = execute("COMMIT", QStringLiteral("commit transaction")); !committed) {
        (void)execute("ROLLBACK", QStringLiteral("rollback transaction"));
        return committed;
    }
    return {};
}

void SQLiteConnection::close()
{
    if (m_db) {
        // sqlite3_close_v2 puts off freeing the handle while statements remain; the null pointer
        // makes a repeated close do nothing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

} // namespace quorvik
