/*
 * Turns a user record into a JSON object and back, with one table of optional fields driving both
 * directions so that each is written and read under the same key.
 */
#include "Account/AuthUser.h"

#include "Utilities/StrictJsonDecoding.h"

namespace quorvik {

namespace {
struct OptionalField {
    const char* key;
    // Selects a field without naming a user; the loops below bind it with `.*`, so a new optional
    // field needs just one more table entry.
    std::optional<QString> AuthUser::*member;
};
constexpr OptionalField optionalFields[] = {
    { "firstName", &AuthUser::firstName },
    { "lastName", &AuthUser::lastName },
    { "avatarURL", &AuthUser::avatarURL },
    { "avatarPreset", &AuthUser::avatarPreset },
    { "role", &AuthUser::role },
};
} // namespace

QJsonObject AuthUser::toJson() const
{
    QJsonObject object { { QStringLiteral("id"), id }, { QStringLiteral("email"), email } };
    for (const auto& field : optionalFields) {
        // An unset field leaves its key out instead of writing null, while a set but empty string
        // is still written.
        if (const auto& value = this->*field.member)
            object.insert(QString::fromLatin1(field.key), *value);
    }
    return object;
}

// Stops at the first error and returns it, so a caller never gets a half-filled user.
tl::expected<AuthUser, DecodingError> AuthUser::fromJson(const QJsonValue& value, const CodingPath& path)
{
    const auto object = StrictJson::asObject(value, path);
    if (!object)
        return tl::unexpected(object.error());
    AuthUser user;
    auto id = StrictJson::requiredString(*object, QStringLiteral("id"), path);
    if (!id)
        return tl::unexpected(id.error());
    auto email = StrictJson::requiredString(*object, QStringLiteral("email"), path);
    if (!email)
        return tl::unexpected(email.error());
    user.id = *id;
    user.email = *email;
    for (const auto& field : optionalFields) {
        auto read = StrictJson::optionalString(*object, QString::fromLatin1(field.key), path);
        // A failed read here rejects the whole user, even though the field is optional.
        if (!read)
            return tl::unexpected(read.error());
        user.*field.member = *read;
    }
    return user;
}

} // namespace quorvik
