#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quorvik {

// The address of the browser sign-in page for one attempt.
struct OAuthAuthorizationRequest {
    QUrl authorizationEndpoint;
    QString clientID;
    QUrl redirectURI;
    QString state;
    QString codeChallenge;

    bool operator==(const OAuthAuthorizationRequest&) const = default;

    // The endpoint with its query replaced by exactly "response_type", "client_id",
    // "redirect_uri", "state", "code_challenge", "code_challenge_method" and "scope",
    // in this order; nothing when the endpoint is not a usable URL.
    std::optional<QUrl> url() const;
};

} // namespace quorvik
