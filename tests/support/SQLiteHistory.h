#pragma once

#include "Config/UserDefaults.h"
#include "Stores/ClipboardHistory.h"
#include "support/FakeRecordingEncoding.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sqlite3.h>

#include <memory>

namespace quorvik::test {

// A dictation-history database file, read and changed beside the store that holds it
// open. refuseUpdates() installs a trigger that aborts every update, as a failing disk
// would; allowUpdates() drops it. Read a text only once the history has published
// the write: a reader in the middle of a commit makes the store's write fail.
namespace HistoryFile {

inline bool run(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK
        && sqlite3_busy_timeout(db, 5000) == SQLITE_OK && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

inline bool refuseUpdates(const QString& path)
{
    return run(
        path, "CREATE TRIGGER refuse_update BEFORE UPDATE ON entries BEGIN SELECT RAISE(ABORT, 'refused'); END;");
}

inline bool allowUpdates(const QString& path)
{
    return run(path, "DROP TRIGGER IF EXISTS refuse_update;");
}

inline std::optional<QString> storedText(const QString& path, const QUuid& id)
{
    sqlite3* db = nullptr;
    std::optional<QString> out;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        const QByteArray key = id.toString(QUuid::WithoutBraces).toUpper().toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT text FROM entries WHERE upper(id) = ?", -1, &statement, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}

} // namespace HistoryFile

// A dictation history on a real SQLite file in a temporary folder, attached to one
// user, on a clock the test sets; its file as HistoryFile reads and changes it.
class SQLiteHistory {
public:
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    std::shared_ptr<FakeRecordingEncoding> encoding = std::make_shared<FakeRecordingEncoding>();
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<ClipboardHistory> history;

    explicit SQLiteHistory(UserDefaults* sharedDefaults = nullptr)
        : m_defaults(sharedDefaults ? sharedDefaults : defaults.get())
    {
        ClipboardHistory::Options options;
        options.storePathForUser = [this](const QString& user) {
            QDir().mkpath(dir.filePath(user));
            return path(user);
        };
        options.now = [this] { return now; };
        history
            = std::make_unique<ClipboardHistory>(*m_defaults, encoding, std::nullopt, std::nullopt, std::move(options));
        QSignalSpy reconciled(history.get(), &ClipboardHistory::recordingsReconciled);
        history->switchTo(QStringLiteral("u-1"));
        if (reconciled.isEmpty())
            reconciled.wait();
    }

    QString path(const QString& user = QStringLiteral("u-1")) const
    {
        return dir.filePath(user + QStringLiteral("/clipboard.sqlite"));
    }

    // Adds an entry dated `secondsAgo` before now; its id.
    QUuid add(const QString& text, std::optional<QString> source = std::nullopt, qint64 secondsAgo = 0,
        std::optional<QByteArray> audio = std::nullopt, bool aiProcessed = false)
    {
        const QDateTime real = now;
        now = now.addSecs(-secondsAgo);
        const QUuid id = QUuid::createUuid();
        QSignalSpy changed(history.get(), &ClipboardHistory::entriesChanged);
        auto adding = history->add(id, text, std::move(source), std::nullopt, aiProcessed, std::move(audio));
        now = real;
        if (changed.isEmpty())
            changed.wait();
        return id;
    }

    bool refuseWrites() { return HistoryFile::refuseUpdates(path()); }
    bool allowWrites() { return HistoryFile::allowUpdates(path()); }
    std::optional<QString> storedText(const QUuid& id) const { return HistoryFile::storedText(path(), id); }

private:
    UserDefaults* m_defaults;
};

} // namespace quorvik::test
