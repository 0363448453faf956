#pragma once

#include "Stores/AskHistoryDB.h"
#include "Stores/AskHistoryEntry.h"
#include "Stores/SQLiteStore.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvik {

// The Ask history's SQLite file, on its own queue ("com.quorvik.askhistory.store"):
// no migration, and a load that logs its failure and gives an empty list instead of
// passing it on.
class AskHistoryStore : public SQLiteStore {
    struct Token { };

public:
    using Work = std::function<AskHistoryDB::Result(AskHistoryDB&)>;

    static std::shared_ptr<AskHistoryStore> open(const QString& path);
    AskHistoryStore(Token, QString path);

    // The newest rows up to `limit`; empty when closed or when reading fails (logged).
    QList<AskHistoryEntry> loadAll(std::int32_t limit);
    [[nodiscard]] QCoro::Task<bool> write(Work work) { return transactionWith<AskHistoryDB>(std::move(work)); }
};

} // namespace quorvik
