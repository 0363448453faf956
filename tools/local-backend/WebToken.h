#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorvik::localbackend {

// JSON Web Tokens signed with HMAC-SHA256 under the backend's own key. Only "HS256"
// is accepted on the way in: a token naming another algorithm ("none" among them) is
// refused, as is one whose signature, shape or expiry does not hold.
namespace WebToken {

QString sign(const QJsonObject& claims, const QByteArray& key);

enum class Rejection { malformed, badSignature, expired };
struct Verified {
    std::optional<QJsonObject> claims;
    Rejection rejection = Rejection::malformed;
};
Verified verify(const QString& token, const QByteArray& key, const QDateTime& now);

QByteArray base64Url(const QByteArray& bytes);
// Random bytes from the system's generator, as base64url text.
QString randomText(int bytes);

} // namespace WebToken
} // namespace quorvik::localbackend
