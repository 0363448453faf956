/*
 * Issues and checks compact signed tokens made of three base64url parts joined by dots: header,
 * claims and an HMAC-SHA256 over the first two as encoded text. Signing and checking share one MAC
 * helper and must be given the same key. Checking goes from shape to signature to expiry, and
 * claims are handed back once all three hold. The functions keep no state, and the caller supplies
 * the clock reading for a check.
 */
#include "WebToken.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace quorvik::localbackend::WebToken {

namespace {

// Checks the alphabet on the QString itself, because toLatin1 would replace characters outside
// Latin-1 before the decoder saw them. Padding with "=" is refused too.
std::optional<QByteArray> fromBase64Url(const QString& text)
{
    for (const QChar c : text) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'_';
        if (!ok)
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// A JSON array at the top level is refused like a parse error, since both callers look up members
// by name.
std::optional<QJsonObject> jsonPart(const QString& text)
{
    const auto bytes = fromBase64Url(text);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QByteArray signature(const QByteArray& signingInput, const QByteArray& key)
{
    return QMessageAuthenticationCode::hash(signingInput, key, QCryptographicHash::Sha256);
}

// Goes through all the bytes even after a mismatch, so the time taken does not show where the
// first difference lies.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The argument counts random bytes, not characters: 32 bytes give 43 characters of text.
QString randomText(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return QString::fromLatin1(base64Url(random));
}

QString sign(const QJsonObject& claims, const QByteArray& key)
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray input = header + '.' + payload;
    return QString::fromLatin1(input + '.' + base64Url(signature(input, key)));
}

Verified verify(const QString& token, const QByteArray& key, const QDateTime& now)
{
    Verified result;
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3)
        return result;
    const auto header = jsonPart(parts[0]);
    const auto claims = jsonPart(parts[1]);
    const auto mac = fromBase64Url(parts[2]);
    if (!header || !claims || !mac || header->value(QStringLiteral("alg")).toString() != QStringLiteral("HS256"))
        return result;
    // The MAC is computed over the parts as received, since re-encoding the JSON could change its
    // bytes. Both passed the alphabet check above, so toLatin1 loses nothing.
    if (!sameBytes(*mac, signature((parts[0] + u'.' + parts[1]).toLatin1(), key))) {
        result.rejection = Rejection::badSignature;
        return result;
    }
    const QJsonValue exp = claims->value(QStringLiteral("exp"));
    // A token without a numeric exp stays malformed, even when its signature matches.
    if (!exp.isDouble())
        return result;
    // The expiry second itself is already too late: exp 1000 passes at 999 and is refused at 1000.
    if (qint64(exp.toDouble()) <= now.toSecsSinceEpoch()) {
        result.rejection = Rejection::expired;
        return result;
    }
    result.claims = *claims;
    return result;
}

} // namespace quorvik::localbackend::WebToken
