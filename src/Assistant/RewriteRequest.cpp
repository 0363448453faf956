#include "Assistant/RewriteRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvik {

QByteArray RewriteRequest::encoded() const
{
    QJsonObject o;
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("style"), rawValue(style));
    if (prompt)
        o.insert(QStringLiteral("prompt"), *prompt);
    o.insert(QStringLiteral("request_id"), requestID.toString(QUuid::WithoutBraces).toUpper());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace quorvik
