/*
 * Pulls a code and a message out of an error answer by plain text search, so a missing or unclosed
 * tag leaves that field absent instead of failing.
 */
#include "Stores/S3ErrorBody.h"

namespace quorvik {

std::optional<QString> S3ErrorBody::element(const QString& name, const QString& text)
{
    const QString open = u'<' + name + u'>';
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(QStringLiteral("</") + name + u'>', from);
    if (end < 0)
        return std::nullopt;
    QString value = text.mid(from, end - from).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

S3ErrorBody S3ErrorBody::fromXml(const QByteArray& body)
{
    // The cut counts bytes, so an element whose closing tag lies past it is absent.
    const QString text = QString::fromUtf8(body.left(16384));
    S3ErrorBody result;
    result.code = element(QStringLiteral("Code"), text);
    if (auto message = element(QStringLiteral("Message"), text))
        result.message = message->left(300);
    return result;
}

} // namespace quorvik
