#include "Backend/FormEncoding.h"

#include <QUrl>

namespace quorvik::FormEncoding {

QByteArray encodeComponent(const QString& text)
{
    return QUrl::toPercentEncoding(text);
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
