/*
 * Builds a store's error from the handle's current message, so it must run before another call on
 * that connection replaces the text.
 */
#include "Stores/SQLiteError.h"

#include <sqlite3.h>

namespace quorvik {

SQLiteError SQLiteError::failure(sqlite3* db, const QString& domain, const QString& operation, int code)
{
    const char* text = db ? sqlite3_errmsg(db) : nullptr;
    const QString detail = text ? QString::fromUtf8(text) : QStringLiteral("unknown");
    return SQLiteError { domain, code, operation + QStringLiteral(" failed: ") + detail };
}

} // namespace quorvik
