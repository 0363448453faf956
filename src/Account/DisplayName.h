#pragma once

#include "Account/AuthUser.h"

#include <QString>

#include <optional>

namespace quorvik::DisplayName {

// The initials of the profile avatar, or "?".
QString initials(const std::optional<AuthUser>& user);
QString initialsFromEmail(const std::optional<QString>& email);
// The name Home greets the user with, or "there".
QString greeting(const std::optional<AuthUser>& user);
QString fromEmail(const std::optional<QString>& email);

} // namespace quorvik::DisplayName
