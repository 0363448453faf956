#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace quorvik {

// The bodies of the "oauth/token" requests.
namespace OAuthFormEncoding {

// application/x-www-form-urlencoded, the fields ordered by name, so the same fields
// always give the same bytes; "&", "=", "+" and spaces inside a name or a value are
// escaped (FormEncoding).
QByteArray encode(const QMap<QString, QString>& fields);

} // namespace OAuthFormEncoding
} // namespace quorvik
