#pragma once

#include <QString>

#include <optional>

namespace quorvik {

// Another application's id (from the focused window, so from another program) goes
// into a request only when it looks like an id: 1 to 255 characters of ASCII letters,
// digits, ".", "_" and "-". Anything else is left out of the request.
namespace SendableAppID {

bool isSendable(const QString& id);
// The id when it may be sent, else nothing.
std::optional<QString> filtered(const std::optional<QString>& id);

} // namespace SendableAppID

} // namespace quorvik
