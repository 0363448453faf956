/*
 * Wraps one sqlite3_stmt from preparing to finalizing. Parameters are bound before the first step,
 * and columns are read after a step that returned SQLITE_ROW. The holder is move-only: a
 * moved-from one keeps a null pointer, which sqlite3_finalize ignores. Binds and steps hand back
 * SQLite's raw codes, so the caller builds the error.
 */
#include "Stores/SQLiteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace quorvik {

tl::expected<SQLiteStatement, SQLiteError> SQLiteStatement::prepare(
    sqlite3* db, const char* sql, const QString& domain, const QString& operation)
{
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return tl::unexpected(SQLiteError::failure(db, domain, operation, rc));
    }
    return SQLiteStatement(statement);
}

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
{
}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

SQLiteStatement::~SQLiteStatement()
{
    sqlite3_finalize(m_statement);
}

int SQLiteStatement::bindText(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, since utf8 is gone when this returns.
    return sqlite3_bind_text64(
        m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int SQLiteStatement::bindOptionalText(int index, const std::optional<QString>& text)
{
    return text ? bindText(index, *text) : sqlite3_bind_null(m_statement, index);
}

int SQLiteStatement::bindDouble(int index, double value)
{
    return sqlite3_bind_double(m_statement, index, value);
}

int SQLiteStatement::bindInt(int index, int value)
{
    return sqlite3_bind_int(m_statement, index, value);
}

int SQLiteStatement::bindInt64(int index, std::int64_t value)
{
    return sqlite3_bind_int64(m_statement, index, sqlite3_int64(value));
}

int SQLiteStatement::step()
{
    return sqlite3_step(m_statement);
}

std::optional<QString> SQLiteStatement::columnText(int index) const
{
    // The type is asked first because it is undefined after a conversion, and because a null text
    // pointer alone could also mean a failed allocation.
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return std::nullopt;
    const unsigned char* text = sqlite3_column_text(m_statement, index);
    if (!text)
        return std::nullopt; // out of memory while converting
    // Read after the text, so the count is that of the UTF-8 form just produced.
    const int bytes = sqlite3_column_bytes(m_statement, index);
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

// SQL NULL reads as 0.0 here and as 0 in columnInt64; columnIsNull tells them apart, asked before
// the value is read.
double SQLiteStatement::columnDouble(int index) const
{
    return sqlite3_column_double(m_statement, index);
}

std::int64_t SQLiteStatement::columnInt64(int index) const
{
    return sqlite3_column_int64(m_statement, index);
}

bool SQLiteStatement::columnIsNull(int index) const
{
    return sqlite3_column_type(m_statement, index) == SQLITE_NULL;
}

} // namespace quorvik
