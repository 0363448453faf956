#pragma once

#include "Views/Components/ProfileAvatar.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace quorvik {

// One of the six built-in drawn avatars. `id` is what a profile stores as its
// `avatarPreset`, so the ids are a stored format.
struct ProfileAvatarPreset {
    using HairStyle = ProfileAvatar::HairStyle;

    QString id;
    QColor background;
    QColor skin;
    QColor hair;
    QColor shirt;
    HairStyle hairStyle = HairStyle::shortHair;
    QString accessibilityName;

    static const QList<ProfileAvatarPreset>& female();
    static const QList<ProfileAvatarPreset>& male();
    static const QList<ProfileAvatarPreset>& all();
    // The preset whose id is exactly `key` (case and blanks count), if any.
    static std::optional<ProfileAvatarPreset> matching(const std::optional<QString>& key);

    // The mouth's stroke for an avatar of `size`: 0.025 of it, at least 1.
    static qreal mouthLineWidth(qreal size);

    bool operator==(const ProfileAvatarPreset&) const = default;
};

} // namespace quorvik
