#include "Assistant/SafeWebURL.h"

namespace quorvik::SafeWebURL {

bool isValid(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    if (url.host().isEmpty())
        return false;
    // userName() is empty for "https://@host/"; the authority keeps the "@".
    if (!url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(u'@'))
        return false;
    return true;
}

} // namespace quorvik::SafeWebURL
