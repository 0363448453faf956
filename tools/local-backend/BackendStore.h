#pragma once

#include "Stores/SQLiteConnection.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace quorvik::localbackend {

// The local backend's state, one SQLite file: its secrets (made on first start), the
// local user, sign-in codes and refresh tokens (only their SHA-256 is kept), the
// dictionary table, usage, reports and uploaded recordings. Used on the main thread.
class BackendStore {
public:
    static std::optional<BackendStore> open(const QString& path, QString* error);

    // A secret of `bytes` random bytes, made and kept the first time it is asked for.
    QByteArray secret(const QString& name, int bytes);

    // --- users ---
    struct User {
        QString id;
        QString email;
        QJsonObject metadata;
    };
    // The machine's user, made on first sign-in with this name and address.
    User localUser(const QString& email, const QString& fullName);
    std::optional<User> user(const QString& id);
    bool setMetadata(const QString& id, const QJsonObject& metadata);

    // --- sign-in codes ---
    struct Code {
        QString userID;
        QString clientID;
        QString redirectURI;
        QString challenge;
        qint64 expiresAt = 0;
        bool used = false;
    };
    void addCode(const QString& code, const Code& value);
    std::optional<Code> code(const QString& code);
    // Marks the code used; false when it was used already.
    bool useCode(const QString& code);

    // --- refresh tokens ---
    struct Refresh {
        QString userID;
        QString sessionID;
        QString codeHash; // the code it came from
        bool revoked = false;
        QString successor; // a rotated token's successor, during its grace period only
        qint64 rotatedAt = 0;
    };
    // One transaction: the code is marked used and the session's first refresh token
    // (of `value`) is added, so a kill cannot leave a spent code with no session.
    // False when the code was used already or the store failed: nothing changed.
    [[nodiscard]] bool exchangeCode(const QString& code, const QString& token, const Refresh& value);
    std::optional<Refresh> refreshToken(const QString& token);
    // One transaction: the token is revoked naming its successor, the successor (of
    // `value`) is added, and successors rotated before `forgetBefore` are forgotten.
    // False when the token was revoked already or the store failed: nothing changed.
    [[nodiscard]] bool rotateRefreshToken(
        const QString& token, const QString& successor, const Refresh& value, qint64 at, qint64 forgetBefore);
    void revokeSession(const QString& sessionID);
    // Every session that came from that code (a reused code ends them).
    void revokeCodeSessions(const QString& code);

    // --- rows of any table, with bound parameters ---
    using Row = std::function<void(SQLiteStatement&)>;
    bool run(const QString& sql, const QVariantList& parameters, const Row& row = {});
    int changes() const { return m_db.changes(); }

    static QString hashed(const QString& secret);

private:
    explicit BackendStore(SQLiteConnection db)
        : m_db(std::move(db))
    {
    }
    SQLiteConnection m_db;
};

} // namespace quorvik::localbackend
