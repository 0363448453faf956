#pragma once

#include <QByteArray>
#include <QString>

namespace quorvik {

// A PKCE code verifier (kept by the program until the code exchange) and its S256
// challenge (the only one of the two the browser sees).
struct OAuthPKCEPair {
    QString verifier;
    QString challenge;
    bool operator==(const OAuthPKCEPair&) const = default;
};

// The random values of one browser sign-in, from the system's secure random source.
// Every string is unpadded base64url: "A"-"Z", "a"-"z", "0"-"9", "-" and "_".
namespace OAuthSecurity {

// A verifier of 48 random bytes (64 characters) and its challenge.
OAuthPKCEPair makePKCEPair();
// 32 random bytes (43 characters).
QString makeState();
// base64url(SHA-256(UTF-8 of the verifier)): RFC 7636's S256 method, 43 characters.
QString challenge(const QString& verifier);
QString randomURLSafeString(int byteCount);
QString base64URLEncoded(const QByteArray& bytes);

} // namespace OAuthSecurity
} // namespace quorvik
