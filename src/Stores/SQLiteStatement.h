#pragma once

#include "Stores/SQLiteError.h"

#include <QString>

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvik {

// One prepared statement, finalized when the holder goes, on every path. Text is bound
// with its UTF-8 byte length and copied by SQLite, and read back by its byte count, so
// a U+0000 inside a text survives both ways.
class SQLiteStatement {
public:
    // Prepares `sql`; a refusal is the error named by `operation`.
    [[nodiscard]] static tl::expected<SQLiteStatement, SQLiteError> prepare(
        sqlite3* db, const char* sql, const QString& domain, const QString& operation);

    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    ~SQLiteStatement();

    // Parameters count from 1. Each returns SQLite's result code.
    int bindText(int index, const QString& text);
    int bindOptionalText(int index, const std::optional<QString>& text);
    int bindDouble(int index, double value);
    int bindInt(int index, int value);
    int bindInt64(int index, std::int64_t value);

    int step();

    // Columns count from 0. SQL NULL gives nothing.
    std::optional<QString> columnText(int index) const;
    double columnDouble(int index) const;
    std::int64_t columnInt64(int index) const;
    bool columnIsNull(int index) const;

    sqlite3_stmt* get() const { return m_statement; }

private:
    explicit SQLiteStatement(sqlite3_stmt* statement)
        : m_statement(statement)
    {
    }
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace quorvik
