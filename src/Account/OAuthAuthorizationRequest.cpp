#include "Account/OAuthAuthorizationRequest.h"

#include "Backend/FormEncoding.h"

namespace quorvik {

std::optional<QUrl> OAuthAuthorizationRequest::url() const
{
    if (authorizationEndpoint.isEmpty() || !authorizationEndpoint.isValid())
        return std::nullopt;
    const std::pair<const char*, QString> items[] = {
        { "response_type", QStringLiteral("code") },
        { "client_id", clientID },
        { "redirect_uri", redirectURI.toString(QUrl::FullyEncoded) },
        { "state", state },
        { "code_challenge", codeChallenge },
        { "code_challenge_method", QStringLiteral("S256") },
        { "scope", QStringLiteral("email profile") },
    };
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += FormEncoding::encodeComponent(QString::fromLatin1(name)) + '=' + FormEncoding::encodeComponent(value);
    }
    QUrl url = authorizationEndpoint;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace quorvik
