#include "Paste/PasteWebHost.h"

namespace quorvik::PasteWebHost {

std::optional<QString> host(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    const QString encoded = url.host(QUrl::FullyEncoded);
    if (encoded.isEmpty())
        return std::nullopt;
    return encoded.toLower();
}

} // namespace quorvik::PasteWebHost
