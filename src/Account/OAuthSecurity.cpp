#include "Account/OAuthSecurity.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <vector>

namespace quorvik::OAuthSecurity {

OAuthPKCEPair makePKCEPair()
{
    QString verifier = randomURLSafeString(48);
    QString derived = challenge(verifier);
    return { std::move(verifier), std::move(derived) };
}

QString makeState()
{
    return randomURLSafeString(32);
}

QString challenge(const QString& verifier)
{
    return base64URLEncoded(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString randomURLSafeString(int byteCount)
{
    // The system generator reads the kernel's random source, never a seeded one.
    std::vector<quint32> words(size_t(std::max(byteCount, 0) + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), std::max(byteCount, 0));
    return base64URLEncoded(bytes);
}

QString base64URLEncoded(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace quorvik::OAuthSecurity
