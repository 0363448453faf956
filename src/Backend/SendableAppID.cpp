/*
 * Checks an application id one UTF-16 unit at a time, and passes it on unchanged or not at all.
 */
#include "Backend/SendableAppID.h"

namespace quorvik::SendableAppID {

bool isSendable(const QString& id)
{
    if (id.isEmpty() || id.size() > 255)
        return false;
    for (const QChar c : id) {
        // Comparing raw code units keeps out letters beyond ASCII: "é" fails, as does either half
        // of a surrogate pair.
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'.' || u == u'_' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<QString> filtered(const std::optional<QString>& id)
{
    if (id && isSendable(*id))
        return id;
    return std::nullopt;
}

} // namespace quorvik::SendableAppID
