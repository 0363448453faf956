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

QCoro::Task<bool> copyToPasteboard(Pasteboard& pasteboard, QString text)
{
    auto catching = pasteboard.catchUp(copyCatchUpLimit);
    co_await catching;
    // A write the display server refused says so; reading back also catches an owner
    // that took the clipboard again in between.
    co_return pasteboard.writeString(text) && pasteboard.string() == text;
}

} // namespace quorvik
