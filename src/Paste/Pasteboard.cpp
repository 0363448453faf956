#include "Paste/Pasteboard.h"

namespace quorvik {

std::optional<QString> plainText(const PasteboardSnapshot& snapshot)
{
    if (snapshot.isEmpty())
        return std::nullopt;
    for (const QString& format : { QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain") }) {
        for (const auto& [name, bytes] : snapshot.first()) {
            if (name == format)
                return QString::fromUtf8(bytes);
        }
    }
    return std::nullopt;
}

} // namespace quorvik
