#pragma once

#include <QUrl>

namespace quorvik::SafeWebURL {

// A plain web address: http or https, a host, and no user name or password (not even
// an empty one, as in "https://@host/"). Every link from an answer that the program
// may open passes this check. Pure; any thread.
bool isValid(const QUrl& url);

} // namespace quorvik::SafeWebURL
