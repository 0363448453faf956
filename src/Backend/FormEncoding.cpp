#include "Backend/FormEncoding.h"

#include <QUrl>

namespace quorvik::FormEncoding {

QByteArray encodeComponent(const QString& text)
{
    // What a query may hold stays as it is; "&", "=", "+" and "%" are escaped, so
    // every name and value decodes back to itself.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral(":/?@!$'()*,;"));
}

QByteArray encode(const QList<Field>& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += encodeComponent(name) + '=' + encodeComponent(value);
    }
    return out;
}

} // namespace quorvik::FormEncoding
