#pragma once

#include "Account/AuthUser.h"
#include "Views/Components/ProfileAvatar.h"
#include "Views/Components/ProfileAvatarPreset.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace quorvik {

// Which picture stands for a user: a drawn preset first (even when an image was
// uploaded), then the uploaded image, then the initials. The initials are always
// known, since they stand in while an image loads and when it fails.
//
// The image address comes from the server; only an https address with a host is
// fetched (plain http only to loopback, as the HTTP layer allows), so a profile can
// never make the view read a local file or speak plain HTTP to an arbitrary host.
struct ProfileAvatarChoice {
    using Kind = ProfileAvatar::Kind;

    Kind kind = Kind::initials;
    std::optional<ProfileAvatarPreset> preset;
    QUrl imageURL;
    QString initials;

    static ProfileAvatarChoice choose(const AuthUser& user);
    static bool isFetchable(const QUrl& url);
};

} // namespace quorvik
