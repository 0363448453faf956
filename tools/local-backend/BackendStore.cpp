/*
 * Keeps the backend's state in one SQLite file and puts its queries through `run`, which prepares,
 * binds and steps one statement. `open` must come first: it makes the tables and brings an older
 * file up to date before a store is handed out. Codes and refresh tokens are found by the digest
 * from `hashed`, so callers pass them in the clear. The code exchange and the token rotation each
 * run in a transaction and read `changes()` right after their update, to learn whether this very
 * call spent the code or token.
 */
#include "BackendStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

#include <sqlite3.h>

namespace quorvik::localbackend {

namespace {

// Run at each start, so every statement must do nothing when its table exists. A column added here
// would not reach an existing file: that takes a migration step in `open`. The flags `used` and
// `revoked` default to 0, which is why the inserts below leave them out.
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS secrets (name TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, email TEXT NOT NULL, metadata TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS auth_codes (code_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, client_id TEXT NOT NULL,
  redirect_uri TEXT NOT NULL, challenge TEXT NOT NULL, expires_at INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS refresh_tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL,
  session_id TEXT NOT NULL, code_hash TEXT NOT NULL, revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS vocabulary_terms (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, term TEXT NOT NULL,
  replacement TEXT, is_favorite INTEGER NOT NULL DEFAULT 0, source TEXT, created_at TEXT NOT NULL,
  UNIQUE (user_id, term));
CREATE TABLE IF NOT EXISTS usage (id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, at INTEGER NOT NULL,
  words INTEGER NOT NULL, seconds INTEGER NOT NULL, app_bundle_id TEXT);
CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT NULL,
  body TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS recordings (object_key TEXT PRIMARY KEY, user_id TEXT NOT NULL, uploaded_at INTEGER NOT NULL,
  client_recording_id TEXT);
)";

} // namespace

// Each failing path writes its reason through `error`, which must not be null; on success it is
// left untouched.
std::optional<BackendStore> BackendStore::open(const QString& path, QString* error)
{
    auto db = SQLiteConnection::open(path);
    if (!db) {
        *error = db.error().message;
        return std::nullopt;
    }
    // The file holds secret values and, for a while, successor tokens in the clear, so only its
    // owner may read or write it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    db->setDomain(QStringLiteral("local-backend"));
    char* message = nullptr;
    // SQLite allocates the message itself, so it goes back through `sqlite3_free`, after the text
    // has been copied into `error`.
    if (sqlite3_exec(db->get(), schema, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = QString::fromUtf8(message ? message : "unknown");
        sqlite3_free(message);
        return std::nullopt;
    }
    // The connection moves into the store here; from now on it is reached as `store.m_db`, no
    // longer through `db`.
    BackendStore store(std::move(*db));
    // A file of an older backend gains what rotation keeps for its grace period.
    int version = 0;
    // SQLite gives a new file version 0 as well, so fresh and old files both take the step below.
    // That is why `successor` and `rotated_at` are missing from the schema: listed there too, the
    // ALTERs would fail on a duplicate column.
    store.run(QStringLiteral("PRAGMA user_version"), {}, [&](SQLiteStatement& s) { version = int(s.columnInt64(0)); });
    if (version < 1) {
        const bool migrated
            = store.m_db
                  .transaction([&]() -> SQLiteConnection::Result {
                      // The version number is part of the database and rolls back with the
                      // columns, so a stopped migration starts again from version 0 at the next
                      // open.
                      if (!store.run(QStringLiteral("ALTER TABLE refresh_tokens ADD COLUMN successor TEXT"), {})
                          || !store.run(QStringLiteral("ALTER TABLE refresh_tokens ADD COLUMN rotated_at INTEGER"), {})
                          || !store.run(QStringLiteral("PRAGMA user_version = 1"), {}))
                          return tl::unexpected(store.m_db.failure(QStringLiteral("migrate"), SQLITE_ERROR));
                      return {};
                  })
                  .has_value();
        if (!migrated) {
            *error = QStringLiteral("cannot update the store: %1").arg(store.m_db.errorMessage());
            return std::nullopt;
        }
    }
    return store;
}

// True only when the statement ran to its end; a failed prepare or step gives false, and rows seen
// before the failure have already reached `row`. An UPDATE that matches nothing still gives true,
// so callers that need a hit ask `changes()` as well.
bool BackendStore::run(const QString& sql, const QVariantList& parameters, const Row& row)
{
    const QByteArray text = sql.toUtf8();
    auto statement = m_db.prepare(text.constData(), QStringLiteral("query"));
    if (!statement)
        return false;
    // SQLite numbers its parameters from 1, the list from 0: `parameters[0]` fills the first
    // question mark.
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& value = parameters[i];
        // In Qt 6 a variant holding a null QString is not itself null, so it takes the text
        // branch; an SQL NULL needs an empty QVariant or a null pointer.
        if (value.isNull())
            sqlite3_bind_null(statement->get(), i + 1);
        else if (value.typeId() == QMetaType::QByteArray)
            sqlite3_bind_blob(statement->get(), i + 1, value.toByteArray().constData(), int(value.toByteArray().size()),
                SQLITE_TRANSIENT);
        else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
            || value.typeId() == QMetaType::Bool)
            statement->bindInt64(i + 1, value.toLongLong());
        else
            statement->bindText(i + 1, value.toString());
    }
    while (true) {
        const int result = statement->step();
        if (result == SQLITE_DONE)
            return true;
        if (result != SQLITE_ROW)
            return false;
        if (row)
            row(*statement);
    }
}

// Unsalted on purpose of lookup: the same input gives the same 64 hex digits, so a row can be
// found by equality. A value that is hashed already must not be passed again.
QString BackendStore::hashed(const QString& secret)
{
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A stored value counts only when its length matches: asking for 64 bytes under a name kept with
// 32 makes a new secret and replaces the old one, and whatever relied on the old one stops
// matching.
QByteArray BackendStore::secret(const QString& name, int bytes)
{
    QByteArray value;
    run(QStringLiteral("SELECT value FROM secrets WHERE name = ?"), { name }, [&](SQLiteStatement& s) {
        value = QByteArray(static_cast<const char*>(sqlite3_column_blob(s.get(), 0)), sqlite3_column_bytes(s.get(), 0));
    });
    if (value.size() == bytes)
        return value;
    value.resize(bytes);
    QRandomGenerator::system()->generate(value.begin(), value.end());
    run(QStringLiteral("INSERT OR REPLACE INTO secrets (name, value) VALUES (?, ?)"), { name, value });
    return value;
}

// Once a user row exists, the lowest rowid wins and both arguments are ignored; they count only
// while the table is empty.
BackendStore::User BackendStore::localUser(const QString& email, const QString& fullName)
{
    std::optional<User> found;
    // `user` runs a second statement while this one is still on its row, which SQLite allows on
    // one connection.
    run(QStringLiteral("SELECT id FROM users ORDER BY rowid LIMIT 1"), {},
        [&](SQLiteStatement& s) { found = user(s.columnText(0).value_or(QString())); });
    if (found)
        return *found;
    // The first word becomes the first name and the rest the last name: "One  Two Three" gives
    // "One" and "Two Three". A single word leaves out `last_name`, and a blank name leaves the
    // metadata an empty object.
    const QStringList names = fullName.simplified().split(u' ', Qt::SkipEmptyParts);
    QJsonObject metadata;
    if (!names.isEmpty()) {
        metadata.insert(QStringLiteral("first_name"), names.first());
        if (names.size() > 1)
            metadata.insert(QStringLiteral("last_name"), names.mid(1).join(u' '));
    }
    User made { QUuid::createUuid().toString(QUuid::WithoutBraces), email, metadata };
    run(QStringLiteral("INSERT INTO users (id, email, metadata) VALUES (?, ?, ?)"),
        { made.id, made.email, QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact)) });
    return made;
}

// Metadata that does not parse as a JSON object comes back as an empty one, not as a missing user.
std::optional<BackendStore::User> BackendStore::user(const QString& id)
{
    std::optional<User> found;
    run(QStringLiteral("SELECT id, email, metadata FROM users WHERE id = ?"), { id }, [&](SQLiteStatement& s) {
        found = User { s.columnText(0).value_or(QString()), s.columnText(1).value_or(QString()),
            QJsonDocument::fromJson(s.columnText(2).value_or(QString()).toUtf8()).object() };
    });
    return found;
}

// True means the statement ran, even when no user has this id.
bool BackendStore::setMetadata(const QString& id, const QJsonObject& metadata)
{
    return run(QStringLiteral("UPDATE users SET metadata = ? WHERE id = ?"),
        { QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact)), id });
}

// `value.used` is not stored: a new code starts unused. The digest is the primary key, so adding
// the same code twice keeps the first row.
void BackendStore::addCode(const QString& code, const Code& value)
{
    run(QStringLiteral("INSERT INTO auth_codes (code_hash, user_id, client_id, redirect_uri, challenge, expires_at) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        { hashed(code), value.userID, value.clientID, value.redirectURI, value.challenge, value.expiresAt });
}

// Expiry and earlier use are handed back, not judged: a spent or expired code is still found, and
// the caller decides.
std::optional<BackendStore::Code> BackendStore::code(const QString& code)
{
    std::optional<Code> found;
    run(QStringLiteral("SELECT user_id, client_id, redirect_uri, challenge, expires_at, used FROM auth_codes "
                       "WHERE code_hash = ?"),
        { hashed(code) }, [&](SQLiteStatement& s) {
            found = Code { s.columnText(0).value_or(QString()), s.columnText(1).value_or(QString()),
                s.columnText(2).value_or(QString()), s.columnText(3).value_or(QString()), s.columnInt64(4),
                s.columnInt64(5) != 0 };
        });
    return found;
}

// Test and mark are one statement, so of two calls with the same code only the first changes a row
// and gets true. `changes()` is read only after a successful run, as it would otherwise tell of an
// earlier statement.
bool BackendStore::useCode(const QString& code)
{
    return run(QStringLiteral("UPDATE auth_codes SET used = 1 WHERE code_hash = ? AND used = 0"), { hashed(code) })
        && changes() == 1;
}

// `value.codeHash` is stored as given and must be `hashed(code)`, or `revokeCodeSessions` will not
// find this session later.
bool BackendStore::exchangeCode(const QString& code, const QString& token, const Refresh& value)
{
    return m_db
        .transaction([&]() -> SQLiteConnection::Result {
            if (!useCode(code)
                || !run(QStringLiteral("INSERT INTO refresh_tokens (token_hash, user_id, session_id, code_hash) "
                                       "VALUES (?, ?, ?, ?)"),
                    { hashed(token), value.userID, value.sessionID, value.codeHash }))
                return tl::unexpected(m_db.failure(QStringLiteral("exchange code"), SQLITE_ERROR));
            return {};
        })
        .has_value();
}

// Revoked tokens are found too, with their successor and rotation time, so the caller can tell a
// repeat within the grace period from a late one.
std::optional<BackendStore::Refresh> BackendStore::refreshToken(const QString& token)
{
    std::optional<Refresh> found;
    run(QStringLiteral("SELECT user_id, session_id, code_hash, revoked, successor, rotated_at FROM refresh_tokens "
                       "WHERE token_hash = ?"),
        { hashed(token) }, [&](SQLiteStatement& s) {
            found = Refresh { s.columnText(0).value_or(QString()), s.columnText(1).value_or(QString()),
                s.columnText(2).value_or(QString()), s.columnInt64(3) != 0, s.columnText(4).value_or(QString()),
                s.columnInt64(5) };
        });
    return found;
}

bool BackendStore::rotateRefreshToken(
    const QString& token, const QString& successor, const Refresh& value, qint64 at, qint64 forgetBefore)
{
    return m_db
        .transaction([&]() -> SQLiteConnection::Result {
            const auto failed = [this] { return tl::unexpected(m_db.failure(QStringLiteral("rotate"), SQLITE_ERROR)); };
            // The `revoked = 0` condition lets one rotation win: a second one for the same token
            // changes no row and fails before it can add another successor.
            if (!run(QStringLiteral("UPDATE refresh_tokens SET revoked = 1, successor = ?, rotated_at = ? "
                                    "WHERE token_hash = ? AND revoked = 0"),
                    { successor, at, hashed(token) })
                || changes() != 1)
                return failed();
            // The new token carries the session and code digest of `value`, so both revoking
            // methods still reach it after any number of rotations.
            if (!run(QStringLiteral("INSERT INTO refresh_tokens (token_hash, user_id, session_id, code_hash) "
                                    "VALUES (?, ?, ?, ?)"),
                    { hashed(successor), value.userID, value.sessionID, value.codeHash }))
                return failed();
            // A successor is kept in the clear only for its grace period.
            if (!run(QStringLiteral("UPDATE refresh_tokens SET successor = NULL WHERE successor IS NOT NULL "
                                    "AND rotated_at < ?"),
                    { forgetBefore }))
                return failed();
            return {};
        })
        .has_value();
}

// Clearing `successor` matters as much as the flag: an old token still in its grace period would
// otherwise go on naming the next one.
void BackendStore::revokeSession(const QString& sessionID)
{
    run(QStringLiteral("UPDATE refresh_tokens SET revoked = 1, successor = NULL WHERE session_id = ?"), { sessionID });
}

// Goes from the code to its sessions and then to all their tokens, rather than matching tokens by
// code digest alone.
void BackendStore::revokeCodeSessions(const QString& code)
{
    run(QStringLiteral("UPDATE refresh_tokens SET revoked = 1, successor = NULL WHERE session_id IN "
                       "(SELECT session_id FROM refresh_tokens WHERE code_hash = ?)"),
        { hashed(code) });
}

} // namespace quorvik::localbackend
