#include "Views/Components/ProfileAvatarChoice.h"

#include "Account/DisplayName.h"
#include "Views/Components/ProfileAvatarImage.h"

namespace quorvik {

ProfileAvatarChoice ProfileAvatarChoice::choose(const AuthUser& user)
{
    ProfileAvatarChoice choice;
    choice.initials = DisplayName::initials(user);
    if (auto preset = ProfileAvatarPreset::matching(user.avatarPreset)) {
        choice.kind = Kind::preset;
        choice.preset = std::move(preset);
        return choice;
    }
    if (user.avatarURL && !user.avatarURL->isEmpty()) {
        const QUrl url(*user.avatarURL, QUrl::StrictMode);
        if (isFetchable(url)) {
            choice.kind = Kind::image;
            choice.imageURL = url;
        }
    }
    return choice;
}

bool ProfileAvatarChoice::isFetchable(const QUrl& url)
{
    return ProfileAvatarImage::isFetchable(url);
}

} // namespace quorvik
