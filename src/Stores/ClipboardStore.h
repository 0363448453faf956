#pragma once

#include "Stores/ClipboardEntry.h"
#include "Stores/DBHandle.h"
#include "Stores/SQLiteStore.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>

namespace quorvik {

// The dictation history's SQLite file, on its own queue ("com.quorvik.clipboard.store"),
// with its schema's migration.
class ClipboardStore : public SQLiteStore {
    struct Token { };

public:
    using Work = std::function<DBHandle::Result(DBHandle&)>;

    // Opens (creating when missing) the file, with its schema and migration; waits.
    // Never fails: a store whose open failed stays closed.
    static std::shared_ptr<ClipboardStore> open(const QString& path);
    ClipboardStore(Token, QString path);

    // Every row, newest first; a closed store gives an empty list. Waits.
    [[nodiscard]] tl::expected<QList<ClipboardEntry>, SQLiteError> loadAll();
    [[nodiscard]] QCoro::Task<bool> write(Work work) { return transactionWith<DBHandle>(std::move(work)); }

private:
    void migrateSchema(SQLiteConnection& db);
};

} // namespace quorvik
