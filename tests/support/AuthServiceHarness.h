#pragma once

#include "Account/AuthService.h"
#include "support/FakeSecretStore.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestBackend.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>
#include <optional>

namespace quorvik::test {

// An AuthService over the test backend (its auth API under "/auth/v1"), an in-memory
// keychain, a refresh timer the test fires and a wall clock the test sets.
struct AuthServiceHarness {
    TestBackend backend;
    BackendHTTP http;
    FakeSecretStore keychain;
    ManualContinuousTimer* timer = nullptr;
    QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<AuthService> service;

    AuthService& make(
        SecretStore* store = nullptr, AuthService::SessionRestore restore = AuthService::SessionRestore::atConstruction)
    {
        auto t = std::make_unique<ManualContinuousTimer>();
        timer = t.get();
        service = std::make_unique<AuthService>(
            backend.url(QStringLiteral("/auth/v1")), QUrl(QStringLiteral("https://site.test/oauth/authorize")),
            QStringLiteral("anon-key"), http, store ? *store : keychain, std::move(t), [this] { return now; }, restore);
        return *service;
    }

    // A JSON Web Token that expires this many seconds after `now` (the signature is junk).
    QString jwt(qint64 secondsLeft, const QString& tag = QStringLiteral("t")) const
    {
        const QByteArray payload = QByteArray("{\"exp\":") + QByteArray::number(now.toSecsSinceEpoch() + secondsLeft)
            + ",\"tag\":\"" + tag.toUtf8() + "\"}";
        return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
            + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + QStringLiteral(".c2ln");
    }

    // A saved session in the keychain, as the service writes it.
    void saveSession(const QString& access, const QString& refresh, SessionGrant grant = SessionGrant::password,
        std::optional<AuthUser> user = std::nullopt)
    {
        keychain.items.insert(QStringLiteral("auth_session_v2"),
            QString::fromUtf8(StoredSession { access, refresh, rawValue(grant), std::move(user) }.encoded()));
    }

    // The password-grant token reply.
    static QByteArray tokenReply(
        const QString& access, const QString& refresh, const QByteArray& userJson = "{\"id\":\"u-2\"}")
    {
        return "{\"access_token\":\"" + access.toUtf8() + "\",\"refresh_token\":\"" + refresh.toUtf8()
            + "\",\"token_type\":\"bearer\",\"user\":" + userJson + "}";
    }
};

} // namespace quorvik::test
