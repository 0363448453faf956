/*
 * A plain value whose optional fields tell an absent entry from an empty one, also when two
 * profiles are compared.
 */
#pragma once

#include <QString>

#include <optional>

namespace quorvik {

// The signed-in profile.
struct AuthUser {
    QString id;
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> avatarURL;
    std::optional<QString> avatarPreset;
    std::optional<QString> role;

    bool operator==(const AuthUser&) const = default;
};

} // namespace quorvik
