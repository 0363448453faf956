#pragma once

#include "Utilities/JsonDecoding.h"

#include <QJsonObject>
#include <QString>

#include <tl/expected.hpp>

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

    // "id" and "email" always; each optional field only when it has a value.
    QJsonObject toJson() const;
    // "id" and "email" are required (an empty email is fine); optional keys that are
    // missing or null are absent; other keys are ignored.
    [[nodiscard]] static tl::expected<AuthUser, DecodingError> fromJson(
        const QJsonValue& value, const CodingPath& path = {});
};

} // namespace quorvik
