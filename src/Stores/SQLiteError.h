#pragma once

#include <QString>

struct sqlite3;

namespace quorvik {

// A failed SQLite call of one of the stores: the store's error domain, SQLite's result
// code of the failing call, and "<operation> failed: <SQLite's message>".
struct SQLiteError {
    QString domain;
    int code = 0;
    QString message;

    bool operator==(const SQLiteError&) const = default;

    QString description() const { return message; }
    QString logCode() const { return QStringLiteral("sqlite_%1").arg(code); }

    // The operation's failure with the connection's current error message.
    static SQLiteError failure(sqlite3* db, const QString& domain, const QString& operation, int code);
};

} // namespace quorvik
